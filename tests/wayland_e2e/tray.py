"""The agent's tray menu as a StatusNotifierItem host sees it: the item's menu over dbusmenu,
read after AboutToShow (the agent refreshes its entries then) and picked with a "clicked" event,
as a host does when the user picks an entry."""

import time

from gi.repository import Gio, GLib

ITEM_PATH = "/StatusNotifierItem"


class Tray:
    def __init__(self, address, service):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.service = service

    def _call(self, path, interface, method, args, reply):
        return self.bus.call_sync(self.service, path, interface, method, args,
                                  GLib.VariantType.new(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 10000, None)

    def property(self, name):
        value = self._call(ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                           GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), "(v)")
        return value.unpack()[0]

    def menu_path(self):
        return self.property("Menu")

    def entries(self):
        """The menu as drawn now: [(id, label, enabled, is_separator)], after AboutToShow."""
        path = self.menu_path()
        self._call(path, "com.canonical.dbusmenu", "AboutToShow", GLib.Variant("(i)", (0,)),
                   "(b)")
        _, layout = self._call(path, "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
        result = []
        for child in layout[2]:
            ident, props, _ = child
            result.append((ident, props.get("label", "").replace("_", ""),
                           props.get("enabled", True), props.get("type", "") == "separator"))
        return result

    def pick(self, label, ends_the_agent=False):
        """Picks the enabled entry whose label starts with `label`. An entry that ends the agent
        may end it before its answer to the pick is on the bus."""
        for ident, text, enabled, separator in self.entries():
            if not separator and text.startswith(label):
                if not enabled:
                    raise AssertionError("menu entry %r is greyed out" % text)
                try:
                    self._call(self.menu_path(), "com.canonical.dbusmenu", "Event",
                               GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("i", 0),
                                                       int(time.time()))), None)
                except GLib.Error as error:
                    if not (ends_the_agent and "NoReply" in str(error)):
                        raise
                return text
        raise AssertionError("no menu entry %r in %r" % (label, self.entries()))
