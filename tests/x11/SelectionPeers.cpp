/*
 * Provides two X clipboard peers for tests. Each has its own connection, a 1x1 input-only window
 * that owns a selection, and a jthread that reads events until it is stopped. StallingIncrOwner
 * owns CLIPBOARD and answers each request by announcing an INCR transfer of a given size, then
 * writes a fixed number of 1000-byte chunks, one each time the requestor deletes the property, and
 * nothing after them. FakeClipboardManager owns CLIPBOARD_MANAGER; on a SAVE_TARGETS request it
 * converts CLIPBOARD to UTF-8 into its own property, keeps the text for saved(), and replies to
 * the requestor only when built to answer. Both start() factories return null when the display
 * cannot be opened, and the selection is owned before the thread starts.
 */
#include "x11/SelectionPeers.hpp"

#include <poll.h>

#include <vector>

namespace daridu::test {
namespace {

using x11::XcbPtr;

// The next event, or null when `stop` is requested or the connection fails.
XcbPtr<xcb_generic_event_t> nextEvent(xcb_connection_t* c, const std::stop_token& stop) {
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    // The loop ends with null on a stop or a connection error, which ends each caller's event
    // loop.
    while (!stop.stop_requested() && !xcb_connection_has_error(c)) {
        if (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) return event;
        ::poll(&p, 1, 20);
    }
    return nullptr;
}

xcb_window_t makeWindow(x11::XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is input-only, so it is never drawn, and it selects property changes on itself.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return window;
}

void notify(xcb_connection_t* c, const xcb_selection_request_event_t& request,
            xcb_atom_t property) {
    // The request's time, selection and target are echoed back; a property of NONE tells the
    // requestor that the request was refused.
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = request.time;
    n.requestor = request.requestor;
    n.selection = request.selection;
    n.target = request.target;
    n.property = property;
    // With an empty event mask the event goes to the client that created the requestor window.
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&n));
    xcb_flush(c);
}

// Takes `selection` for `window` and waits until the server has done it.
void own(x11::XcbConnection& connection, xcb_window_t window, const char* selection) {
    xcb_set_selection_owner(connection.get(), window, connection.atom(selection), XCB_CURRENT_TIME);
    // The sync is a round trip, so ownership is in place before the constructor starts the thread.
    connection.sync();
}

}  // namespace

std::unique_ptr<StallingIncrOwner> StallingIncrOwner::start(const std::string& display,
                                                            std::size_t announced, int chunks) {
    auto connection = x11::XcbConnection::open(display);
    if (!connection) return nullptr;
    return std::unique_ptr<StallingIncrOwner>(
        new StallingIncrOwner(std::move(*connection), announced, chunks));
}

StallingIncrOwner::StallingIncrOwner(std::shared_ptr<x11::XcbConnection> connection,
                                     std::size_t announced, int chunks)
    : connection_(std::move(connection)), announced_(announced), chunks_(chunks) {
    window_ = makeWindow(*connection_);
    own(*connection_, window_, "CLIPBOARD");
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void StallingIncrOwner::run(std::stop_token stop) {
    xcb_connection_t* c = connection_->get();
    const xcb_atom_t incr = connection_->atom("INCR");
    const xcb_atom_t utf8 = connection_->atom("UTF8_STRING");
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0;
    int left = 0;
    // Every chunk is the same 1000 bytes of 'x'.
    const std::string chunk(1000, 'x');
    while (auto event = nextEvent(c, stop)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& r = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // Selecting property changes on the requestor's window lets this connection see the
            // deletions that ask for the next chunk.
            xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, &mask);
            // The announced size is truncated to 32 bits.
            const auto size = static_cast<std::uint32_t>(announced_);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, incr, 32, 1,
                                &size);
            requestor = r.requestor;
            property = r.property;
            // A new request restarts the count, and only the latest requestor is tracked.
            left = chunks_;
            // The requestor is notified only after the INCR property is written.
            notify(c, r, r.property);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto& n = *reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            // Each deletion of the property yields one chunk while some are left; with 3 chunks
            // the requestor gets 3000 bytes and then no zero-length end chunk.
            if (n.window == requestor && n.atom == property && n.state == XCB_PROPERTY_DELETE &&
                left > 0) {
                --left;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, utf8, 8,
                                    static_cast<std::uint32_t>(chunk.size()), chunk.data());
                xcb_flush(c);
            }
        }
    }
}

std::unique_ptr<FakeClipboardManager> FakeClipboardManager::start(const std::string& display,
                                                                  bool answers) {
    auto connection = x11::XcbConnection::open(display);
    if (!connection) return nullptr;
    return std::unique_ptr<FakeClipboardManager>(
        new FakeClipboardManager(std::move(*connection), answers));
}

FakeClipboardManager::FakeClipboardManager(std::shared_ptr<x11::XcbConnection> connection,
                                           bool answers)
    : connection_(std::move(connection)), answers_(answers) {
    window_ = makeWindow(*connection_);
    own(*connection_, window_, "CLIPBOARD_MANAGER");
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

std::optional<std::string> FakeClipboardManager::saved() {
    std::lock_guard lock(mutex_);
    return saved_;
}

void FakeClipboardManager::run(std::stop_token stop) {
    xcb_connection_t* c = connection_->get();
    const xcb_atom_t saveTargets = connection_->atom("SAVE_TARGETS");
    const xcb_atom_t clipboard = connection_->atom("CLIPBOARD");
    const xcb_atom_t utf8 = connection_->atom("UTF8_STRING");
    const xcb_atom_t kept = connection_->atom("FAKE_MANAGER_TEXT");
    std::optional<xcb_selection_request_event_t> pending;  // the SAVE_TARGETS being done
    while (auto event = nextEvent(c, stop)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& r = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
            // Any target other than SAVE_TARGETS is refused with NONE.
            if (r.target != saveTargets) {
                notify(c, r, XCB_NONE);
                continue;
            }
            // A second SAVE_TARGETS before the reply replaces the pending request.
            pending = r;
            // CLIPBOARD is converted to UTF8_STRING into this manager's own property on its own
            // window.
            xcb_convert_selection(c, window_, clipboard, utf8, kept, XCB_CURRENT_TIME);
            xcb_flush(c);
        } else if (type == XCB_SELECTION_NOTIFY && pending) {
            const auto& n = *reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (n.property != XCB_NONE) {
                XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                    c, xcb_get_property(c, 1, window_, kept, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
                    nullptr));
                // Only a UTF8_STRING reply is kept; any other type, including INCR, leaves the
                // saved text unchanged.
                if (reply && reply->type == utf8) {
                    std::lock_guard lock(mutex_);
                    saved_ = std::string(
                        static_cast<const char*>(xcb_get_property_value(reply.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
                }
            }
            // When answers is false the requestor never receives a notify.
            if (answers_) {
                // Done: an empty property of type NULL, as the protocol asks.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, pending->requestor, pending->property,
                                    connection_->atom("NULL"), 32, 0, nullptr);
                notify(c, *pending, pending->property);
            }
            // The pending request is cleared whether or not it was answered.
            pending.reset();
        }
    }
}

}  // namespace daridu::test
