#include "platform/x11/text_focus.h"

#include "platform/shared/page_site.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#ifdef LUMART_HAVE_ATSPI
#include <atspi/atspi.h>
#include <gio/gio.h>
#endif

namespace lumart::x11 {

namespace {

#ifdef LUMART_HAVE_ATSPI
// How long a question to the focused accessible's application may wait: one that is frozen
// answers never, and this thread hears of no focus change meanwhile.
constexpr int kCallTimeoutMs = 300;
// An application that is just starting gets a little longer, as libatspi allows it.
constexpr int kStartupTimeoutMs = 1500;
// The launcher of the accessibility bus, started by the session bus when first asked for.
constexpr int kStatusTimeoutMs = 5000;

AccessibleRole roleOf(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_ENTRY:
            return AccessibleRole::entry;
        case ATSPI_ROLE_TEXT:
            return AccessibleRole::text;
        case ATSPI_ROLE_PASSWORD_TEXT:
            return AccessibleRole::passwordText;
        case ATSPI_ROLE_SPIN_BUTTON:
            return AccessibleRole::spinButton;
        case ATSPI_ROLE_COMBO_BOX:
            return AccessibleRole::comboBox;
        case ATSPI_ROLE_TERMINAL:
            return AccessibleRole::terminal;
        default:
            return AccessibleRole::other;
    }
}

// Asks the session bus whether accessibility is on; says once how to turn it on when it is off.
// False when there is no accessibility bus to ask (no session bus, no launcher): nothing is said
// then, and libatspi is left alone, which would only warn on stderr at each start.
bool tellIfAccessibilityIsOff(const char* program) {
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kStatusTimeoutMs, nullptr, &error);
    // A launcher slow to start on a loaded machine is no missing bus: libatspi waits for it.
    const bool answered =
        reply != nullptr || !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
    g_clear_error(&error);
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
            !g_variant_get_boolean(value)) {
            std::fprintf(stderr,
                         "%s: the session's accessibility is off, so most readers do not say when "
                         "a text field has the focus and arrows typed in one turn pages; turn it "
                         "on with\n  gsettings set org.gnome.desktop.interface "
                         "toolkit-accessibility true\nand start the readers again\n",
                         program);
        }
        if (value) g_variant_unref(value);
        g_variant_unref(reply);
    }
    g_object_unref(session);
    return answered;
}

void onEvent(AtspiEvent* event, void* data) {
    auto* watch = static_cast<AccessibleFocusWatch*>(data);
    if (event->type && std::strcmp(event->type, "document:load-complete") == 0) {
        watch->documentLoaded(event->source);
    } else if (event->type &&
               std::strcmp(event->type, "object:property-change:accessible-name") == 0) {
        watch->nameChanged(event->source);
    } else {
        watch->focusEvent(event->type, event->source, event->detail1);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// How far up from the focus a page is looked for: a page's deepest fields sit some twenty
// levels below its document.
constexpr int kMostLevelsAbovePage = 64;

// The address a web document tells of itself, by the attribute its browser uses.
std::optional<std::string> addressOf(AtspiAccessible* document) {
    AtspiDocument* iface = atspi_accessible_get_document_iface(document);
    if (!iface) return std::nullopt;
    std::optional<std::string> address;
    // libatspi takes the attribute's name as a mutable string it never writes.
    char uri[] = "URI";
    char docUrl[] = "DocURL";
    for (char* attribute : {uri, docUrl}) {
        GError* error = nullptr;
        gchar* value = atspi_document_get_document_attribute_value(iface, attribute, &error);
        g_clear_error(&error);
        if (value && *value) address = value;
        g_free(value);
        if (address) break;
    }
    g_object_unref(iface);
    return address;
}

// How many accessibles below a browser's window are looked at for the page it shows: its tabs'
// pages sit five or six levels down, past a few panels.
constexpr int kMostAccessiblesSearched = 400;
constexpr int kMostLevelsBelowWindow = 10;

// An accessible's name, "" when it tells none. Read from what libatspi keeps where it can.
std::string nameOf(AtspiAccessible* accessible) {
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(accessible, &error);
    g_clear_error(&error);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states) g_object_unref(states);
    return has;
}

// The site of the page shown in a browser's window, named `windowName`: the first web document
// below it that is showing, is the page the window is named after, and has a site (firefox
// keeps every tab's page in the tree, the one in front showing; chromium can leave the tab just
// left showing for a moment). The tool bars and tab strips are not searched.
std::optional<std::string> siteShownIn(AtspiAccessible* node, const std::string& windowName,
                                       int level, int& searched) {
    if (++searched > kMostAccessiblesSearched || level > kMostLevelsBelowWindow) {
        return std::nullopt;
    }
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(node, &error);
    g_clear_error(&error);
    if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME) {
        if (!hasState(node, ATSPI_STATE_SHOWING)) return std::nullopt;
        if (!pageIsInFront(nameOf(node), windowName)) return std::nullopt;
        if (const auto address = addressOf(node)) {
            if (auto site = siteOfAddress(*address)) return site;
        }
        // A browser's own window drawn as a document (firefox's) holds the pages further down.
    } else if (role == ATSPI_ROLE_TOOL_BAR || role == ATSPI_ROLE_MENU_BAR ||
               role == ATSPI_ROLE_PAGE_TAB_LIST || role == ATSPI_ROLE_STATUS_BAR ||
               role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_ENTRY) {
        return std::nullopt;
    }
    const int children = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    for (int index = 0; index < children; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, index, &error);
        g_clear_error(&error);
        if (!child) continue;
        auto site = siteShownIn(child, windowName, level + 1, searched);
        g_object_unref(child);
        if (site) return site;
        if (searched > kMostAccessiblesSearched) break;
    }
    return std::nullopt;
}

// The site of the outermost web page holding `accessible` (itself included): a frame inside a
// page from another site is not the page the user reads. Nothing outside every page (the
// address bar, the tab strip), and nothing for a page its window is not named after: right
// after a tab switch a browser can still tell of a focus in the tab left behind.
std::optional<std::string> siteAround(AtspiAccessible* accessible) {
    std::optional<std::string> site;
    std::string pageName;
    bool stale = false;
    AtspiAccessible* node = static_cast<AtspiAccessible*>(g_object_ref(accessible));
    for (int level = 0; node && level < kMostLevelsAbovePage; ++level) {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(node, &error);
        g_clear_error(&error);
        if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME) {
            if (const auto address = addressOf(node)) {
                if (auto found = siteOfAddress(*address)) {
                    site = std::move(found);
                    pageName = nameOf(node);
                }
            }
        }
        if (role == ATSPI_ROLE_FRAME && site) stale = !pageIsInFront(pageName, nameOf(node));
        if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_APPLICATION ||
            role == ATSPI_ROLE_INVALID) {
            break;
        }
        AtspiAccessible* parent = atspi_accessible_get_parent(node, &error);
        g_clear_error(&error);
        g_object_unref(node);
        node = parent;
    }
    if (node) g_object_unref(node);
    if (stale) return std::nullopt;
    return site;
}

AccessibleFacts factsOf(AtspiAccessible* accessible) {
    AccessibleFacts facts;
    GError* error = nullptr;
    if (AtspiStateSet* states = atspi_accessible_get_state_set(accessible)) {
        facts.editableState = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
        facts.readOnlyState = atspi_state_set_contains(states, ATSPI_STATE_READ_ONLY);
        g_object_unref(states);
    }
    facts.role = roleOf(atspi_accessible_get_role(accessible, &error));
    g_clear_error(&error);
    // The interfaces are asked only when the answer hangs on them.
    if (!facts.editableState && !facts.readOnlyState && facts.role != AccessibleRole::other) {
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible);
        facts.editableTextInterface = editable != nullptr;
        if (editable) g_object_unref(editable);
    }
    return facts;
}
#endif

}  // namespace

void AccessibleFocusWatch::documentLoaded(void* source) {
#ifdef LUMART_HAVE_ATSPI
    if (!source) return;
    auto* document = static_cast<AtspiAccessible*>(source);
    // Tabs behind load too; only the page shown is the one the arrows are for.
    AtspiStateSet* states = atspi_accessible_get_state_set(document);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) g_object_unref(states);
    if (!showing) return;
    GError* error = nullptr;
    const auto pid = static_cast<ProcessID>(atspi_accessible_get_process_id(document, &error));
    g_clear_error(&error);
    if (pid > 0 && pid != ownPid_) notePage(document, pid);
#else
    (void)source;
#endif
}

void AccessibleFocusWatch::nameChanged(void* source) {
#ifdef LUMART_HAVE_ATSPI
    if (!source) return;
    auto* accessible = static_cast<AtspiAccessible*>(source);
    // Names change all over a page; only a window's tells of another page in front. The role
    // comes from what libatspi keeps of the browser's tree, without a call.
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible, &error);
    g_clear_error(&error);
    if (role != ATSPI_ROLE_FRAME) return;
    const auto pid = static_cast<ProcessID>(atspi_accessible_get_process_id(accessible, &error));
    g_clear_error(&error);
    if (pid <= 0 || pid == ownPid_) return;
    int searched = 0;
    auto site = siteShownIn(accessible, nameOf(accessible), 0, searched);
    if (!site) return;
    const std::string told = *site;
    if (!sites_.store(pid, std::move(site))) return;
    if (tell_) {
        std::fprintf(stderr, "%s: process %d shows a page of %s\n", program_, pid, told.c_str());
    }
    if (changed_) changed_();
#else
    (void)source;
#endif
}

void AccessibleFocusWatch::notePage(void* accessible, ProcessID pid) {
#ifdef LUMART_HAVE_ATSPI
    auto site = siteAround(static_cast<AtspiAccessible*>(accessible));
    // Focus outside every page (the address bar) leaves the page the browser shows as it was.
    if (!site) return;
    const std::string told = *site;
    if (!sites_.store(pid, std::move(site))) return;
    if (tell_) {
        std::fprintf(stderr, "%s: process %d shows a page of %s\n", program_, pid, told.c_str());
    }
    if (changed_) changed_();
#else
    (void)accessible;
    (void)pid;
#endif
}

AccessibleFocusWatch::~AccessibleFocusWatch() {
    if (thread_.joinable()) thread_.detach();
}

bool AccessibleFocusWatch::start(std::function<void()> changed) {
#ifdef LUMART_HAVE_ATSPI
    if (thread_.joinable()) return true;
    changed_ = std::move(changed);
    thread_ = std::thread([this] { run(); });
    return true;
#else
    (void)changed;
    return false;
#endif
}

void AccessibleFocusWatch::run() {
#ifdef LUMART_HAVE_ATSPI
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    ownPid_ = static_cast<ProcessID>(::getpid());
    // No accessibility bus: the cache stays empty, and every arrow is decided as before.
    if (!tellIfAccessibilityIsOff(program_)) return;
    if (atspi_init() > 1) return;
    atspi_set_main_context(context);
    atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
    AtspiEventListener* listener = atspi_event_listener_new(&onEvent, this, nullptr);
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener, "object:state-changed:focused", &error)) {
        std::fprintf(stderr, "%s: cannot listen to the accessibility bus's focus events: %s\n",
                     program_, error ? error->message : "no reason given");
        g_clear_error(&error);
        return;
    }
    // Without them a link followed in the tab in front is heard of only at the next focus,
    // and firefox's tab switch (which moves no focus) not at all: its window's name changes.
    for (const char* type : {"document:load-complete", "object:property-change:accessible-name"}) {
        if (!atspi_event_listener_register(listener, type, &error)) g_clear_error(&error);
    }
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    g_main_loop_run(loop);
#endif
}

void AccessibleFocusWatch::focusEvent(const char* type, void* source, int gained) {
#ifdef LUMART_HAVE_ATSPI
    if (!type || std::strncmp(type, "object:state-changed:focused", 28) != 0 || !source) return;
    auto* accessible = static_cast<AtspiAccessible*>(source);
    const ProcessID before = focusedPid_;
    const bool wasText = focusedIsText_;
    if (gained) {
        GError* error = nullptr;
        const auto pid =
            static_cast<ProcessID>(atspi_accessible_get_process_id(accessible, &error));
        g_clear_error(&error);
        // The agent's own menu and panel (Qt puts them on the bus too) take the focus only for
        // a moment, and say nothing of the reader's when they give it back.
        if (pid == ownPid_) return;
        if (focused_) g_object_unref(static_cast<AtspiAccessible*>(focused_));
        focused_ = g_object_ref(accessible);
        focusedPid_ = pid;
        focusedIsText_ = pid > 0 && isTextInput(factsOf(accessible));
        if (pid > 0) notePage(accessible, pid);
    } else if (source == focused_) {
        // The field lost the focus to something that says nothing of itself (a page drawn by
        // hand): it is no text input that has the focus now.
        focusedIsText_ = false;
    } else {
        return;
    }
    cache_.store(focusedPid_, focusedIsText_);
    if (before == focusedPid_ && wasText == focusedIsText_) return;
    if (tell_) {
        std::fprintf(stderr, "%s: the focus is %s of process %d\n", program_,
                     focusedIsText_ ? "in a text field" : "in no text field", focusedPid_);
    }
    if (changed_) changed_();
#else
    (void)type;
    (void)source;
    (void)gained;
#endif
}

}  // namespace lumart::x11
