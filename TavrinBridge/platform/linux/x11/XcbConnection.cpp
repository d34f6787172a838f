#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::x11 {
namespace {

std::string connectionFailure(int code) {
    switch (code) {
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "request too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name cannot be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "no such screen";
        case XCB_CONN_CLOSED_FDPASSING_FAILED:
            return "descriptor passing failed";
        default:
            return "the server refused the connection or does not answer";
    }
}

}  // namespace

Result<std::shared_ptr<XcbConnection>> XcbConnection::open(const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* raw = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    std::unique_ptr<xcb_connection_t, Disconnect> connection(raw);
    if (const int failure = raw ? xcb_connection_has_error(raw) : XCB_CONN_ERROR)
        return Error{"Cannot connect to the X11 display" +
                     (display.empty() ? std::string() : " " + display) + ": " +
                     connectionFailure(failure)};
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(raw));
    for (int i = 0; i < screenNumber && roots.rem; ++i) xcb_screen_next(&roots);
    if (!roots.rem) return Error{"The X11 display has no such screen"};
    return std::shared_ptr<XcbConnection>(new XcbConnection(connection.release(), roots.data));
}

xcb_atom_t XcbConnection::atom(std::string_view name) const {
    auto cookie = xcb_intern_atom(get(), 0, static_cast<std::uint16_t>(name.size()), name.data());
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(get(), cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void XcbConnection::sync() const {
    XcbPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
}

}  // namespace daridu::x11
