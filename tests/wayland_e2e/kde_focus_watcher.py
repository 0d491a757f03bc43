"""The receiving end of platform/wayland/kde_focus.js and kde_arrows.js on the session bus, for
the KDE end-to-end tests: owns org.lumartyon.KWinFocus, takes calls from KWin's connection only
(the unique name that owns org.kde.KWin), and prints "focus JSON" for each Focused and "arrow
NAME" for each Arrow. Prints "watching" once the name is owned. Needs python3-gi (GLib's
D-Bus)."""

import sys

from gi.repository import Gio, GLib

NAME = "org.lumartyon.KWinFocus"
XML = """
<node>
  <interface name="org.lumartyon.KWinFocus">
    <method name="Focused"><arg type="s" direction="in"/></method>
    <method name="Arrow"><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


def kwin_owner(connection):
    try:
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetNameOwner",
                                     GLib.Variant("(s)", ("org.kde.KWin",)),
                                     GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 5000,
                                     None)
        return reply.unpack()[0]
    except GLib.Error:
        return None


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if sender != kwin_owner(connection):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied",
                                     "only KWin tells the focus and the arrows")
        return
    print("focus" if method == "Focused" else "arrow", parameters.unpack()[0], flush=True)
    invocation.return_value(None)


def main():
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()

    def on_bus(connection, name):
        connection.register_object("/KWinFocus", node.interfaces[0], on_call, None, None)

    def on_name(connection, name):
        print("watching", flush=True)

    def on_lost(connection, name):
        print("lost", name, flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                     on_lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
