// The end-to-end tests' hands and eyes on a private headless GNOME Shell (tests/gnome_e2e): a
// headless Shell has no input device and lets no client post input or take screenshots, so this
// test-only extension types and clicks through its own resident virtual devices (as a person's
// keyboard and mouse would reach the Shell), takes screenshots, tells the windows and where the
// agent's panel menu draws its entries. Object /com/lumart/YonTest on the Shell's connection;
// it runs only on the tests' private bus.
'use strict';

const { Clutter, Gio, GLib, Meta, Shell } = imports.gi;
const Main = imports.ui.main;
const PopupMenu = imports.ui.popupMenu;

const XML = `<node>
  <interface name="com.lumart.YonTest">
    <method name="Key"><arg type="s" direction="in"/><arg type="as" direction="in"/></method>
    <method name="Press"><arg type="s" direction="in"/><arg type="b" direction="in"/></method>
    <method name="Click"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
    <method name="Move"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
    <method name="Screenshot"><arg type="s" direction="in"/></method>
    <method name="State"><arg type="s" direction="out"/></method>
    <method name="Activate"><arg type="s" direction="in"/></method>
    <method name="MoveWindow">
      <arg type="s" direction="in"/><arg type="d" direction="in"/><arg type="d" direction="in"/>
    </method>
  </interface>
</node>`;

const KEYS = {
    Left: Clutter.KEY_Left, Right: Clutter.KEY_Right, Up: Clutter.KEY_Up, Down: Clutter.KEY_Down,
    shift: Clutter.KEY_Shift_L, ctrl: Clutter.KEY_Control_L, alt: Clutter.KEY_Alt_L,
    super: Clutter.KEY_Super_L,
};

// Where the actor is drawn, or null while it has not been laid out yet.
function box(actor) {
    const [x, y] = actor.get_transformed_position();
    const [width, height] = actor.get_transformed_size();
    const r = [x, y, width, height];
    return r.every(Number.isFinite) ? r : null;
}

class Hands {
    constructor() {
        const seat = Clutter.get_default_backend().get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), 640, 400);
        this._dbus = Gio.DBusExportedObject.wrapJSObject(XML, this);
        this._dbus.export(Gio.DBus.session, '/com/lumart/YonTest');
    }

    destroy() {
        this._dbus.unexport();
    }

    _key(name, down) {
        if (!(name in KEYS))
            throw new Error(`no such key: ${name}`);
        this._keyboard.notify_keyval(GLib.get_monotonic_time(), KEYS[name],
            down ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
    }

    Key(name, modifiers) {
        for (const modifier of modifiers)
            this._key(modifier, true);
        this._key(name, true);
        this._key(name, false);
        for (const modifier of modifiers.reverse())
            this._key(modifier, false);
    }

    Press(name, down) {
        this._key(name, down);
    }

    Click(x, y) {
        const now = GLib.get_monotonic_time();
        this._pointer.notify_absolute_motion(now, x, y);
        this._pointer.notify_button(now, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
        this._pointer.notify_button(now + 1, Clutter.BUTTON_PRIMARY,
            Clutter.ButtonState.RELEASED);
    }

    Move(x, y) {
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
    }

    ScreenshotAsync([path], invocation) {
        const file = Gio.File.new_for_path(path);
        const stream = file.replace(null, false, Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot(false, stream, (shooter, result) => {
            try {
                shooter.screenshot_finish(result);
                stream.close(null);
                invocation.return_value(null);
            } catch (e) {
                invocation.return_dbus_error('com.lumart.YonTest.Failed', e.message);
            }
        });
    }

    // What the tests look at, as JSON: the overview, the windows front to back, the agent's
    // panel button and, while its menu is open, its entries.
    State() {
        if (Main.overview.visible)
            Main.overview.hide();  // the Shell shows the overview at start
        const windows = global.display.sort_windows_by_stacking(
            global.display.list_all_windows()).reverse()
            .filter(w => w.get_window_type() === Meta.WindowType.NORMAL)
            .map(w => ({
                app_id: w.get_wm_class() || '', pid: w.get_pid(),
                frame: [w.get_frame_rect().x, w.get_frame_rect().y, w.get_frame_rect().width,
                    w.get_frame_rect().height],
                focused: w === global.display.focus_window,
                // Drawn where it is, its opening animation over.
                shown: !!w.get_compositor_private()?.mapped &&
                    w.get_compositor_private().opacity === 255 &&
                    w.get_compositor_private().scale_x === 1,
            }));
        const button = Main.panel.statusArea['lumart-yon'];
        const state = {
            overview: Main.overview.visible || Main.overview.animationInProgress,
            windows, button: null, menu: null,
        };
        if (button) {
            state.button = box(button);
            if (button.menu.isOpen) {
                state.menu = button.menu._getMenuItems().map(item => ({
                    label: item.label ? item.label.text : '',
                    separator: item instanceof PopupMenu.PopupSeparatorMenuItem,
                    sensitive: item.getSensitive(),
                    box: box(item),
                    mapped: item.mapped,
                }));
            }
        }
        return JSON.stringify(state);
    }

    // As a user drags it: the Shell then lets a window go partly off the screen.
    MoveWindow(appId, x, y) {
        for (const w of global.display.list_all_windows()) {
            if (w.get_wm_class() === appId)
                w.move_frame(true, x, y);
        }
    }

    Activate(appId) {
        for (const w of global.display.list_all_windows()) {
            if (w.get_wm_class() === appId)
                Main.activateWindow(w);
        }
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
