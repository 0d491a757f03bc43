// A KWin script that registers the bare Left and Right arrows' KWin global shortcuts (through
// KGlobalAccel) and tells each press to the method Arrow of org.lumartyon.KWinFocus at
// /KWinFocus (the receiver of kde_focus.js), with "Left" or "Right". The shortcuts are made with
// no key: the agent gives each its arrow through KGlobalAccel's setForeignShortcut only while a
// taught reader has the focus, and takes it away again (kde_kwin.h). While a shortcut holds its
// arrow, that arrow reaches no window.
var service = "org.lumartyon.KWinFocus";

function arrow(name) {
    return function () {
        callDBus(service, "/KWinFocus", service, "Arrow", name);
    };
}

registerShortcut("lumart-yon-left", "Lumart Yön: Left", "", arrow("Left"));
registerShortcut("lumart-yon-right", "Lumart Yön: Right", "", arrow("Right"));
