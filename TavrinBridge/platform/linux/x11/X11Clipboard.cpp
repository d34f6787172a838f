#include "platform/linux/x11/X11Clipboard.hpp"

#include <poll.h>

#include <vector>

namespace daridu::x11 {
namespace {

// Latin-1 for STRING requests: characters beyond it become '?'.
std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 1)
            out.push_back(static_cast<char>(lead));
        else if (length == 2 && i + 1 < utf8.size() && lead < 0xC4)
            out.push_back(static_cast<char>(((lead & 0x1F) << 6) |
                                            (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
        else
            out.push_back('?');
        i += length;
    }
    return out;
}

}  // namespace

Result<std::shared_ptr<X11Clipboard>> X11Clipboard::make(const std::string& display,
                                                         std::chrono::milliseconds readLimit) {
    auto connection = XcbConnection::open(display);
    if (!connection) return connection.error();
    return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(*connection), readLimit));
}

X11Clipboard::X11Clipboard(std::shared_ptr<XcbConnection> connection,
                           std::chrono::milliseconds readLimit)
    : connection_(std::move(connection)), readLimit_(readLimit) {
    xcb_connection_t* c = connection_->get();
    const auto& c2 = *connection_;
    atoms_ = {c2.atom("CLIPBOARD"), c2.atom("TARGETS"), c2.atom("UTF8_STRING"), c2.atom("TEXT"),
              c2.atom("DARIDU_CLIPBOARD")};
    window_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

X11Clipboard::~X11Clipboard() {
    thread_ = {};
    xcb_destroy_window(connection_->get(), window_);
    xcb_flush(connection_->get());
}

void X11Clipboard::serve(std::stop_token stop) {
    xcb_connection_t* c = connection_->get();
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!stop.stop_requested() && !xcb_connection_has_error(c)) {
        XcbPtr<xcb_generic_event_t> event(xcb_poll_for_event(c));
        if (!event) {
            ::poll(&p, 1, 50);
            continue;
        }
        switch (event->response_type & 0x7f) {
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
                break;
            case XCB_SELECTION_CLEAR: {
                std::lock_guard lock(mutex_);
                owned_.reset();
                break;
            }
            case XCB_SELECTION_NOTIFY: {
                const auto& n = *reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
                std::lock_guard lock(mutex_);
                ++notifications_;
                notified_ = n.property;
                arrived_.notify_all();
                break;
            }
            default:
                break;
        }
    }
}

void X11Clipboard::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection_->get();
    std::optional<std::string> text;
    {
        std::lock_guard lock(mutex_);
        text = owned_;
    }
    // Old clients name no property: the target is the property then.
    const xcb_atom_t property =
        request.property == XCB_ATOM_NONE ? request.target : request.property;
    bool given = false;
    const std::size_t largest = xcb_get_maximum_request_length(c) * 4u - 64u;
    if (text && request.selection == atoms_.clipboard) {
        if (request.target == atoms_.targets) {
            const std::vector<xcb_atom_t> targets = {atoms_.targets, atoms_.utf8, atoms_.text,
                                                     XCB_ATOM_STRING};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(targets.size()),
                                targets.data());
            given = true;
        } else if (request.target == atoms_.utf8 || request.target == atoms_.text ||
                   request.target == XCB_ATOM_STRING) {
            const bool plain = request.target == XCB_ATOM_STRING;
            const std::string bytes = plain ? latin1(*text) : *text;
            if (bytes.size() <= largest) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    plain ? xcb_atom_t{XCB_ATOM_STRING} : atoms_.utf8, 8,
                                    static_cast<std::uint32_t>(bytes.size()), bytes.data());
                given = true;
            }
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = given ? property : static_cast<xcb_atom_t>(XCB_NONE);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

Status X11Clipboard::writeText(std::string_view text) {
    xcb_connection_t* c = connection_->get();
    {
        std::lock_guard lock(mutex_);
        owned_ = std::string(text);
    }
    xcb_set_selection_owner(c, window_, atoms_.clipboard, XCB_CURRENT_TIME);
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_.clipboard), nullptr));
    if (!owner || owner->owner != window_) {
        std::lock_guard lock(mutex_);
        owned_.reset();
        return Error{"Could not take the X11 clipboard"};
    }
    return {};
}

Result<std::string> X11Clipboard::readText() {
    xcb_connection_t* c = connection_->get();
    {
        std::lock_guard lock(mutex_);
        if (owned_) {
            // Still ours unless another client has taken it and its clear is on the way.
            XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
                c, xcb_get_selection_owner(c, atoms_.clipboard), nullptr));
            if (owner && owner->owner == window_) return *owned_;
        }
    }
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_.clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE) return std::string();

    std::unique_lock lock(mutex_);
    const std::uint64_t before = notifications_;
    xcb_convert_selection(c, window_, atoms_.clipboard, atoms_.utf8, atoms_.incoming,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    if (!arrived_.wait_for(lock, readLimit_, [&] { return notifications_ != before; }))
        return Error{"The clipboard's owner did not answer"};
    if (notified_ == XCB_NONE) return std::string();  // no text in it
    lock.unlock();
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 1, window_, atoms_.incoming, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff),
        nullptr));
    if (!reply) return Error{"Cannot read the clipboard"};
    if (reply->type == connection_->atom("INCR"))
        return Error{"The clipboard's text is too large to read"};
    if (reply->format != 8) return std::string();
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace daridu::x11
