// A KWin script (loaded over D-Bus: org.kde.KWin /Scripting loadScript, then start) that tells
// the window with the focus, each time the focus moves and each time that window's frame
// changes: its resourceClass (a native client's app_id, an X11 client's WM_CLASS class), its
// pid, KWin's id for it, its frame and the whole screen in KWin's global coordinates, as one
// JSON text to the method Focused of org.lumartyon.KWinFocus at /KWinFocus on the session bus,
// under the name org.lumartyon.KWinFocus. The receiver must take the call only from KWin's own
// connection.
var service = "org.lumartyon.KWinFocus";
var watched = null;

function tell(client) {
    var focus = {};
    var screen = workspace.virtualScreenGeometry;
    if (client) {
        var frame = client.frameGeometry;
        focus = {
            resourceClass: String(client.resourceClass),
            pid: client.pid,
            id: String(client.internalId),
            frame: [frame.x, frame.y, frame.width, frame.height]
        };
    }
    focus.screen = [screen.x, screen.y, screen.width, screen.height];
    callDBus(service, "/KWinFocus", service, "Focused", JSON.stringify(focus));
}

function frameChanged(client) {
    if (client === watched) tell(client);
}

function activated(client) {
    if (watched) watched.frameGeometryChanged.disconnect(frameChanged);
    watched = client;
    if (client) client.frameGeometryChanged.connect(frameChanged);
    tell(client);
}

workspace.clientActivated.connect(activated);
activated(workspace.activeClient);
