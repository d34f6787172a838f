#include "platform/linux/x11/X11Workspace.hpp"

#include <algorithm>
#include <cstring>

namespace daridu::x11 {
namespace {

constexpr std::uint32_t kLongest = 4096;  // 32-bit values read from one property

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

X11Workspace::X11Workspace(std::shared_ptr<XcbConnection> connection, ApplicationNames names)
    : connection_(std::move(connection)), names_(std::move(names)) {
    const auto& c = *connection_;
    atoms_ = {c.atom("_NET_CLIENT_LIST"),           c.atom("_NET_WM_PID"),
              c.atom("_NET_ACTIVE_WINDOW"),         c.atom("_NET_WM_WINDOW_TYPE"),
              c.atom("_NET_WM_WINDOW_TYPE_NORMAL"), c.atom("_NET_WM_STATE"),
              c.atom("_NET_WM_STATE_SKIP_TASKBAR"), c.atom("_NET_RESTACK_WINDOW")};
}

std::vector<std::uint32_t> X11Workspace::cardinals(xcb_window_t window, xcb_atom_t property,
                                                   xcb_atom_t type) {
    xcb_connection_t* c = connection_->get();
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, kLongest), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return {values, values + count};
}

std::vector<X11Workspace::ClientWindow> X11Workspace::clientWindows() {
    xcb_connection_t* c = connection_->get();
    std::vector<ClientWindow> windows;
    for (const std::uint32_t window :
         cardinals(connection_->root(), atoms_.clientList, XCB_ATOM_WINDOW)) {
        ClientWindow client;
        client.window = window;
        const auto pid = cardinals(window, atoms_.pid, XCB_ATOM_CARDINAL);
        client.processId = pid.empty() ? 0 : pid.front();
        XcbPtr<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr));
        if (wmClass && wmClass->format == 8) {
            const auto* text = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
            const std::string both(
                text, static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
            const auto nul = both.find('\0');
            client.instance = both.substr(0, nul);
            if (nul != std::string::npos) {
                client.className = both.substr(nul + 1);
                client.className = client.className.substr(0, client.className.find('\0'));
            }
        }
        const auto types = cardinals(window, atoms_.windowType, XCB_ATOM_ATOM);
        const auto state = cardinals(window, atoms_.state, XCB_ATOM_ATOM);
        client.regular = (types.empty() || contains(types, atoms_.typeNormal)) &&
                         !contains(state, atoms_.skipTaskbar);
        windows.push_back(std::move(client));
    }
    return windows;
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    std::vector<RunningApplication> apps;
    for (const auto& window : clientWindows()) {
        // A window without a process id belongs to no application the agent can name.
        if (window.processId <= 0) continue;
        auto same = std::find_if(apps.begin(), apps.end(), [&](const RunningApplication& a) {
            return a.processId == window.processId;
        });
        if (same != apps.end()) {
            same->regular = same->regular || window.regular;
            continue;
        }
        RunningApplication app;
        app.processId = window.processId;
        app.regular = window.regular;
        if (names_) app.name = names_(window.instance, window.className);
        if (!app.name && !window.className.empty()) app.name = window.className;
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<xcb_window_t> X11Workspace::windowOf(std::int64_t processId) {
    std::optional<xcb_window_t> any;
    for (const auto& window : clientWindows()) {
        if (window.processId != processId) continue;
        if (window.regular) return window.window;
        if (!any) any = window.window;
    }
    return any;
}

void X11Workspace::activate(std::int64_t processId, Activation) {
    const auto window = windowOf(processId);
    if (!window) return;
    xcb_connection_t* c = connection_->get();
    const auto active = cardinals(connection_->root(), atoms_.activeWindow, XCB_ATOM_WINDOW);
    const auto ask = [&](xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = *window;
        message.type = type;
        message.data.data32[0] = d0;
        message.data.data32[1] = d1;
        message.data.data32[2] = d2;
        xcb_send_event(c, 0, connection_->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    // Source 2: a pager, which managers obey without focus-stealing checks, as the user's
    // own request is what the agent carries out.
    ask(atoms_.activeWindow, 2, XCB_CURRENT_TIME, active.empty() ? 0 : active.front());
    ask(atoms_.restack, 2, XCB_NONE, XCB_STACK_MODE_ABOVE);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, *window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

bool X11Workspace::isActive(std::int64_t processId) {
    const auto active = cardinals(connection_->root(), atoms_.activeWindow, XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_NONE) return false;
    const auto pid = cardinals(active.front(), atoms_.pid, XCB_ATOM_CARDINAL);
    return !pid.empty() && pid.front() == processId;
}

}  // namespace daridu::x11
