// The agent's hands inside GNOME Shell (lumart-yon-wayland's GNOME driver, gnome_shell.h). A
// Wayland client on GNOME can neither grab a key for the whole desktop nor read other windows'
// frames nor post input, so this extension does those things for the agent, and nothing else:
//
//   - it tells the focused window (app id, pid, frame), the windows and the monitors, and
//     signals each change of the focus;
//   - it grabs the bare Left and Right the agent asks for (Meta.Display.grab_accelerator) and
//     signals each press;
//   - it clicks through one resident Clutter virtual pointer, and types a claimed arrow the
//     agent passes after all through a virtual keyboard;
//   - while a teaching click is awaited, a see-through actor over the whole stage takes one
//     click and reports it (the agent has it played again through the pointer);
//   - it shows the agent's message panel (an actor clicks fall through) and its menu, a panel
//     button whose entries the agent sends.
//
// It speaks D-Bus on the Shell's own session connection, object /com/lumart/Yon/Shell. Only one
// connection drives it: the first of the Shell's own user to call Attach, until that connection
// leaves the bus; every other caller is refused. Its signals go to that connection alone. When
// the agent's connection goes (it quit, was killed, crashed), the extension releases the keys,
// hides its actors and takes the menu away at once: nothing it holds outlives the agent.
//
// GNOME Shell 43 (Debian 12): the imports.* extension API.
'use strict';

const { Clutter, Gio, GLib, Meta, Shell, St } = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;
const ExtensionUtils = imports.misc.extensionUtils;

const OBJECT_PATH = '/com/lumart/Yon/Shell';
const INTERFACE = 'com.lumart.Yon.Shell1';
// Raised when the agent and this extension no longer speak the same interface.
const PROTOCOL = 1;

const XML = `<node>
  <interface name="${INTERFACE}">
    <method name="Attach"><arg type="u" direction="out" name="protocol"/></method>
    <method name="Focus">
      <arg type="s" direction="out" name="appId"/>
      <arg type="i" direction="out" name="pid"/>
      <arg type="(dddd)" direction="out" name="frame"/>
    </method>
    <method name="Windows"><arg type="a(si(dddd))" direction="out" name="frontToBack"/></method>
    <method name="Monitors">
      <arg type="a(dddd)" direction="out" name="monitors"/>
      <arg type="a(dddd)" direction="out" name="workAreas"/>
      <arg type="i" direction="out" name="focused"/>
    </method>
    <method name="Pointer"><arg type="(dd)" direction="out" name="location"/></method>
    <method name="SetArrows">
      <arg type="b" direction="in" name="left"/><arg type="b" direction="in" name="right"/>
    </method>
    <method name="Click"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
    <method name="MovePointer"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
    <method name="TypeArrow"><arg type="s" direction="in" name="arrow"/></method>
    <method name="WatchClicks"><arg type="b" direction="in" name="needed"/></method>
    <method name="ShowPanel">
      <arg type="s" direction="in" name="text"/><arg type="(dddd)" direction="in" name="frame"/>
    </method>
    <method name="HidePanel"/>
    <method name="SetMenu">
      <arg type="s" direction="in" name="name"/>
      <arg type="a(sbbs)" direction="in" name="entries"/>
    </method>
    <signal name="FocusChanged"/>
    <signal name="ArrowPressed">
      <arg type="s" name="arrow"/><arg type="(dd)" name="pointer"/>
      <arg type="a(si(dddd))" name="frontToBack"/>
    </signal>
    <signal name="ClickTaken"><arg type="(dd)" name="location"/></signal>
    <signal name="MenuOpening"/>
    <signal name="MenuPicked"><arg type="s" name="action"/></signal>
    <signal name="Released"/>
    <signal name="Ready"/>
  </interface>
</node>`;

const ARROW_KEYS = { left: 'Left', right: 'Right' };
const KEYVALS = { left: Clutter.KEY_Left, right: Clutter.KEY_Right };

function rect(r) {
    return [r.x, r.y, r.width, r.height];
}

// The windows a user sees and may click: on the active workspace, not minimised, of the kinds
// applications draw (the Shell's own chrome is no window here).
function userWindows() {
    const workspace = global.workspace_manager.get_active_workspace();
    const windows = global.display.list_all_windows().filter(w =>
        !w.minimized && w.showing_on_its_workspace() &&
        (w.is_on_all_workspaces() || w.get_workspace() === workspace) &&
        [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG,
            Meta.WindowType.UTILITY].includes(w.get_window_type()));
    return global.display.sort_windows_by_stacking(windows).reverse();
}

function windowList() {
    return userWindows().map(w => [appIdOf(w), w.get_pid(), rect(w.get_frame_rect())]);
}

function appIdOf(window) {
    // A native Wayland window's app_id; an XWayland window's WM_CLASS class.
    return window.get_wm_class() || window.get_gtk_application_id() || '';
}

class AgentMenu {
    constructor(onOpening, onPicked) {
        this._onPicked = onPicked;
        this.button = new PanelMenu.Button(0.0, 'Lumart Yön', false);
        const dir = ExtensionUtils.getCurrentExtension().dir;
        this.button.add_child(new St.Icon({
            gicon: Gio.icon_new_for_string(dir.get_child('book.svg').get_path()),
            style_class: 'system-status-icon',
        }));
        this.button.menu.connect('open-state-changed', (menu, open) => {
            if (open)
                onOpening();
        });
        Main.panel.addToStatusArea('lumart-yon', this.button);
        this._shape = null;
        this._items = [];
        this.setEntries('Lumart Yön', []);
    }

    setEntries(name, entries) {
        this.button.accessible_name = name;
        // The same entries with other titles or states (the menu opened again): changed in
        // place, so an entry under the user's pointer stays the one they click.
        const shape = entries.map(([, , separator, action]) => `${separator}:${action}`).join();
        if (shape === this._shape) {
            this._items.forEach((item, i) => {
                const [title, enabled, separator, action] = entries[i];
                if (!separator) {
                    item.label.text = title;
                    item.setSensitive(enabled && action !== '');
                }
            });
            return;
        }
        this._shape = shape;
        this._items = [];
        this.button.menu.removeAll();
        for (const [title, enabled, separator, action] of entries) {
            if (separator) {
                const line = new PopupMenu.PopupSeparatorMenuItem();
                this._items.push(line);
                this.button.menu.addMenuItem(line);
                continue;
            }
            const item = new PopupMenu.PopupMenuItem(title);
            item.setSensitive(enabled && action !== '');
            if (action !== '')
                item.connect('activate', () => this._onPicked(action));
            this._items.push(item);
            this.button.menu.addMenuItem(item);
        }
    }

    destroy() {
        this.button.destroy();
    }
}

class Hands {
    constructor() {
        this._agent = null;  // the unique name of the attached connection
        this._watch = 0;
        this._grabs = new Map();  // 'left' | 'right' -> accelerator action
        this._wanted = { left: false, right: false };
        this._retyping = new Map();  // arrow -> source id of the pending grab after a retype
        this._overlay = null;
        this._pressedAt = null;
        this._panel = null;
        this._menu = null;
        this._uid = ownUid();
        const seat = Clutter.get_default_backend().get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        // A new device's first event may be lost: it moves once, in place, now.
        const [x, y] = global.get_pointer();
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);

        this._dbus = Gio.DBusExportedObject.wrapJSObject(XML, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._focusId = global.display.connect('notify::focus-window',
            () => this._signal('FocusChanged', null));
        this._acceleratorId = global.display.connect('accelerator-activated',
            (display, action) => this._activated(action));
        // To whoever listens (no agent is attached yet): an agent that was attached before the
        // extension was switched off attaches again.
        Gio.DBus.session.emit_signal(null, OBJECT_PATH, INTERFACE, 'Ready', null);
    }

    destroy() {
        // Switched off: by the user, or by the Shell while the screen is locked. The agent
        // hears it, and attaches again when Ready says the extension is back.
        this._signal('Released', null);
        this._detach();
        global.display.disconnect(this._focusId);
        global.display.disconnect(this._acceleratorId);
        this._dbus.unexport();
        this._pointer = null;
        this._keyboard = null;
    }

    // -- who may drive it -----------------------------------------------------------------

    _check(invocation) {
        if (this._agent !== null && invocation.get_sender() === this._agent)
            return true;
        invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
            'only the attached lumart-yon-wayland may call this');
        return false;
    }

    AttachAsync(params, invocation) {
        const sender = invocation.get_sender();
        if (this._agent !== null && this._agent !== sender) {
            invocation.return_dbus_error('com.lumart.Yon.Error.Busy',
                'another lumart-yon-wayland is attached');
            return;
        }
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetConnectionUnixUser', new GLib.Variant('(s)', [sender]),
            new GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, -1, null, (bus, result) => {
                let uid = -1;
                try {
                    [uid] = bus.call_finish(result).deepUnpack();
                } catch (e) {
                    logError(e, 'Lumart Yön: cannot tell who asks to attach');
                }
                if (uid !== this._uid) {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                        'only a program of the Shell\'s own user may attach');
                    return;
                }
                if (this._agent !== null && this._agent !== sender) {
                    invocation.return_dbus_error('com.lumart.Yon.Error.Busy',
                        'another lumart-yon-wayland is attached');
                    return;
                }
                if (this._agent === null)
                    this._attach(sender);
                invocation.return_value(new GLib.Variant('(u)', [PROTOCOL]));
            });
    }

    _attach(sender) {
        this._agent = sender;
        this._watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._detach());
        this._menu = new AgentMenu(() => this._signal('MenuOpening', null),
            action => this._signal('MenuPicked', new GLib.Variant('(s)', [action])));
    }

    // The agent's connection is gone (or the extension is disabled): nothing stays held.
    _detach() {
        if (this._watch)
            Gio.bus_unwatch_name(this._watch);
        this._watch = 0;
        this._agent = null;
        this._wanted = { left: false, right: false };
        for (const id of this._retyping.values())
            GLib.source_remove(id);
        this._retyping.clear();
        for (const arrow of [...this._grabs.keys()])
            this._ungrab(arrow);
        this._hideOverlay();
        this._hidePanel();
        this._menu?.destroy();
        this._menu = null;
    }

    _signal(name, parameters) {
        if (this._agent === null)
            return;
        Gio.DBus.session.emit_signal(this._agent, OBJECT_PATH, INTERFACE, name, parameters);
    }

    // -- what it tells ----------------------------------------------------------------------

    FocusAsync(params, invocation) {
        if (!this._check(invocation))
            return;
        const window = global.display.focus_window;
        const answer = window
            ? [appIdOf(window), window.get_pid(), rect(window.get_frame_rect())]
            : ['', 0, [0, 0, 0, 0]];
        invocation.return_value(new GLib.Variant('(si(dddd))', answer));
    }

    WindowsAsync(params, invocation) {
        if (!this._check(invocation))
            return;
        invocation.return_value(new GLib.Variant('(a(si(dddd)))', [windowList()]));
    }

    MonitorsAsync(params, invocation) {
        if (!this._check(invocation))
            return;
        const monitors = [];
        const areas = [];
        const workspace = global.workspace_manager.get_active_workspace();
        for (let i = 0; i < global.display.get_n_monitors(); i++) {
            monitors.push(rect(global.display.get_monitor_geometry(i)));
            areas.push(rect(workspace.get_work_area_for_monitor(i)));
        }
        const focused = global.display.focus_window
            ? global.display.focus_window.get_monitor() : global.display.get_current_monitor();
        invocation.return_value(new GLib.Variant('(a(dddd)a(dddd)i)', [monitors, areas, focused]));
    }

    PointerAsync(params, invocation) {
        if (!this._check(invocation))
            return;
        const [x, y] = global.get_pointer();
        invocation.return_value(new GLib.Variant('((dd))', [[x, y]]));
    }

    // -- the arrows -------------------------------------------------------------------------

    SetArrowsAsync([left, right], invocation) {
        if (!this._check(invocation))
            return;
        this._wanted = { left, right };
        for (const arrow of ['left', 'right']) {
            if (this._retyping.has(arrow))
                continue;  // made again once the typed arrow is through
            if (this._wanted[arrow])
                this._grab(arrow);
            else
                this._ungrab(arrow);
        }
        invocation.return_value(null);
    }

    _grab(arrow) {
        if (this._grabs.has(arrow))
            return;
        const action = global.display.grab_accelerator(ARROW_KEYS[arrow],
            Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE) {
            log(`Lumart Yön: the Shell refused to grab ${ARROW_KEYS[arrow]}`);
            return;
        }
        // Only over ordinary windows: in the overview, a menu or the lock screen the arrows
        // do what the Shell makes them do.
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.NORMAL);
        this._grabs.set(arrow, action);
    }

    _ungrab(arrow) {
        const action = this._grabs.get(arrow);
        if (action === undefined)
            return;
        global.display.ungrab_accelerator(action);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.NONE);
        this._grabs.delete(arrow);
    }

    _activated(action) {
        for (const [arrow, held] of this._grabs) {
            if (held === action) {
                // The windows go with the press: the agent decides without asking for them.
                const [x, y] = global.get_pointer();
                this._signal('ArrowPressed', new GLib.Variant('(s(dd)a(si(dddd)))',
                    [arrow, [x, y], windowList()]));
            }
        }
    }

    // The agent passes a claimed arrow after all: the grab is lifted, the arrow typed, and the
    // grab made again once the typed key has gone through (the virtual keyboard's events reach
    // the keybindings a moment after they are sent, on the Shell's input thread).
    TypeArrowAsync([arrow], invocation) {
        if (!this._check(invocation))
            return;
        if (!(arrow in KEYVALS)) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs',
                `no such arrow: ${arrow}`);
            return;
        }
        this._ungrab(arrow);
        const now = GLib.get_monotonic_time();
        this._keyboard.notify_keyval(now, KEYVALS[arrow], Clutter.KeyState.PRESSED);
        this._keyboard.notify_keyval(now + 1, KEYVALS[arrow], Clutter.KeyState.RELEASED);
        if (this._retyping.has(arrow))
            GLib.source_remove(this._retyping.get(arrow));
        this._retyping.set(arrow, GLib.timeout_add(GLib.PRIORITY_DEFAULT, 100, () => {
            this._retyping.delete(arrow);
            if (this._wanted[arrow])
                this._grab(arrow);
            return GLib.SOURCE_REMOVE;
        }));
        invocation.return_value(null);
    }

    // -- the pointer ------------------------------------------------------------------------

    ClickAsync([x, y], invocation) {
        if (!this._check(invocation))
            return;
        const now = GLib.get_monotonic_time();
        this._pointer.notify_absolute_motion(now, x, y);
        // Clutter's button numbers: 1 is the left button (evdev's BTN_LEFT does nothing here).
        this._pointer.notify_button(now, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
        this._pointer.notify_button(now + 1, Clutter.BUTTON_PRIMARY,
            Clutter.ButtonState.RELEASED);
        invocation.return_value(null);
    }

    MovePointerAsync([x, y], invocation) {
        if (!this._check(invocation))
            return;
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
        invocation.return_value(null);
    }

    // -- the teaching click -----------------------------------------------------------------

    WatchClicksAsync([needed], invocation) {
        if (!this._check(invocation))
            return;
        if (needed)
            this._showOverlay();
        else
            this._hideOverlay();
        invocation.return_value(null);
    }

    _showOverlay() {
        if (this._overlay)
            return;
        // See-through: the user sees the desktop as ever and clicks the button there.
        this._overlay = new St.Widget({
            reactive: true, x: 0, y: 0, width: global.stage.width, height: global.stage.height,
        });
        this._overlay.connect('button-press-event', (actor, event) => {
            if (event.get_button() === Clutter.BUTTON_PRIMARY)
                this._pressedAt = event.get_coords();
            return Clutter.EVENT_STOP;
        });
        this._overlay.connect('button-release-event', (actor, event) => {
            if (event.get_button() !== Clutter.BUTTON_PRIMARY || !this._pressedAt)
                return Clutter.EVENT_STOP;
            const [x, y] = this._pressedAt;
            // The whole click was the overlay's; it goes, and the agent has the click played
            // again onto what lies beneath once it has seen it.
            this._hideOverlay();
            this._signal('ClickTaken', new GLib.Variant('((dd))', [[x, y]]));
            return Clutter.EVENT_STOP;
        });
        Main.layoutManager.addTopChrome(this._overlay);
    }

    _hideOverlay() {
        this._pressedAt = null;
        if (!this._overlay)
            return;
        Main.layoutManager.removeChrome(this._overlay);
        this._overlay.destroy();
        this._overlay = null;
    }

    // -- the message panel ------------------------------------------------------------------

    ShowPanelAsync([text, [x, y, width, height]], invocation) {
        if (!this._check(invocation))
            return;
        if (!this._panel) {
            this._label = new St.Label({
                style: 'color: white; font-size: 15px; text-align: center;',
                x_align: Clutter.ActorAlign.CENTER, y_align: Clutter.ActorAlign.CENTER,
                x_expand: true, y_expand: true,
            });
            this._label.clutter_text.line_wrap = true;
            this._panel = new St.Bin({
                style: 'background-color: rgba(24, 24, 24, 0.92); border-radius: 12px;',
                reactive: false, can_focus: false, child: this._label,
            });
            // No part of the input region: clicks fall through to the window beneath.
            Main.layoutManager.addTopChrome(this._panel, { affectsInputRegion: false });
        }
        this._label.text = text;
        this._panel.set_position(x, y);
        this._panel.set_size(width, height);
        this._panel.show();
        invocation.return_value(null);
    }

    _hidePanel() {
        if (!this._panel)
            return;
        Main.layoutManager.removeChrome(this._panel);
        this._panel.destroy();
        this._panel = null;
        this._label = null;
    }

    HidePanelAsync(params, invocation) {
        if (!this._check(invocation))
            return;
        this._hidePanel();
        invocation.return_value(null);
    }

    // -- the menu ---------------------------------------------------------------------------

    SetMenuAsync([name, entries], invocation) {
        if (!this._check(invocation))
            return;
        this._menu?.setEntries(name, entries);
        invocation.return_value(null);
    }
}

// The Shell's own user, as the bus knows it (GJS has no getuid of its own).
function ownUid() {
    try {
        const [uid] = Gio.DBus.session.call_sync('org.freedesktop.DBus',
            '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'GetConnectionUnixUser',
            new GLib.Variant('(s)', [Gio.DBus.session.get_unique_name()]),
            new GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, -1, null).deepUnpack();
        return uid;
    } catch (e) {
        return -1;
    }
}

class Extension {
    enable() {
        this._hands = new Hands();
    }

    disable() {
        this._hands.destroy();
        this._hands = null;
    }
}

function init() {
    return new Extension();
}
