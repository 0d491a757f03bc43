// A KWin script that takes the bare Left and Right arrows as KWin global shortcuts (through
// KGlobalAccel) and tells each press to the method Arrow of org.lumartyon.KWinFocus at
// /KWinFocus (the receiver of kde_focus.js), with "Left" or "Right". While it is loaded, the
// arrows reach no window: the shortcuts hold in every window, so an agent built on it would
// have to move the shortcuts' keys at each focus change (KGlobalAccel's D-Bus interface can)
// and type a passed arrow again through fake input.
var service = "org.lumartyon.KWinFocus";

function arrow(name) {
    return function () {
        callDBus(service, "/KWinFocus", service, "Arrow", name);
    };
}

registerShortcut("lumart-yon-left", "Lumart Yön: Left", "Left", arrow("Left"));
registerShortcut("lumart-yon-right", "Lumart Yön: Right", "Right", arrow("Right"));
