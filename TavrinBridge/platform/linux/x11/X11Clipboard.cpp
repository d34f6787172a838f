/*
 * Serves and reads the X CLIPBOARD selection through a hidden input-only window on its own
 * connection. A background thread polls for events, answers selection requests from the shared
 * text in owned_, and sends large answers in INCR chunks as requestors delete the property. Under
 * mutex_, the same thread counts selection notifies and new values of the incoming property, then
 * signals arrived_. writeText takes ownership, and readText converts the selection into the
 * incoming property and waits on arrived_ for those counters to move. A clipboard still owned at
 * destruction is offered to the clipboard manager before the thread stops.
 */
#include "platform/linux/x11/X11Clipboard.hpp"

#include <poll.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/Utf8.hpp"

namespace daridu::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// X's BadWindow error: a requestor's window is gone.
constexpr std::uint8_t kBadWindow = 3;

// Latin-1 for STRING requests: characters beyond it (and bytes that start no character) become
// '?'.
std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8SequenceLength(utf8, i);
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Two-byte sequences with a lead byte below 0xC4 encode U+0080 to U+00FF, the only ones
        // Latin-1 holds; for example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        if (length == 1)
            out.push_back(static_cast<char>(lead));
        else if (length == 2 && lead < 0xC4)
            out.push_back(static_cast<char>(((lead & 0x1F) << 6) |
                                            (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
        else
            out.push_back('?');
        // A length below one still advances one byte, so the loop always ends.
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

void sendNotify(xcb_connection_t* c, const xcb_selection_request_event_t& request,
                xcb_atom_t property) {
    // Zero-initialised so that unused fields go out as zeros; a property of XCB_NONE tells the
    // requestor the conversion was refused.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
}

void watchProperties(xcb_connection_t* c, xcb_window_t window, bool on) {
    const std::uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    // Replaces the window's whole event mask. This is used on requestor windows to see their
    // property deletions during INCR transfers, and is turned off when none of their transfers
    // remain.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

Result<std::shared_ptr<X11Clipboard>> X11Clipboard::make(const std::string& display,
                                                         Options options) {
    auto connection = XcbConnection::open(display);
    if (!connection) return connection.error();
    return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(*connection), options));
}

X11Clipboard::X11Clipboard(std::shared_ptr<XcbConnection> connection, Options options)
    : connection_(std::move(connection)), options_(options) {
    xcb_connection_t* c = connection_->get();
    const auto& c2 = *connection_;
    atoms_ = {c2.atom("CLIPBOARD"),         c2.atom("TARGETS"),
              c2.atom("UTF8_STRING"),       c2.atom("TEXT"),
              c2.atom("DARIDU_CLIPBOARD"),  c2.atom("INCR"),
              c2.atom("CLIPBOARD_MANAGER"), c2.atom("SAVE_TARGETS"),
              c2.atom("DARIDU_SAVE")};
    // Chunks never exceed what one ChangeProperty request can carry (its header is 24 bytes).
    const std::size_t largest = xcb_get_maximum_request_length(c) * 4u - 64u;
    // The floor of one byte keeps a chunk of 0 from turning every non-empty text into an INCR
    // transfer that carries no data; for example, a maximum request length of 65535 four-byte
    // units caps chunks at 262140 - 64 = 262076 bytes.
    options_.chunk = std::clamp<std::size_t>(options_.chunk, 1, largest);
    window_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The off-screen 1x1 input-only window owns the selection and receives the answers to reads;
    // its own property changes are watched from creation.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // The thread starts last, after the atoms, chunk size and window it reads have been set.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

X11Clipboard::~X11Clipboard() {
    // The handover runs while the thread still serves, because the manager's requests are answered
    // by serve.
    if (ownsClipboard()) handOverToManager();
    // Assigning an empty jthread requests a stop and joins; serve checks the stop token at least
    // every 50 ms while idle.
    thread_ = {};
    xcb_destroy_window(connection_->get(), window_);
    xcb_flush(connection_->get());
}

bool X11Clipboard::ownsClipboard() {
    {
        std::lock_guard lock(mutex_);
        // owned_ alone is not enough: another client may have taken the selection before its
        // SelectionClear was handled, so the server is asked.
        if (!owned_) return false;
    }
    xcb_connection_t* c = connection_->get();
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_.clipboard), nullptr));
    return owner && owner->owner == window_;
}

// The freedesktop clipboard manager protocol: ask the owner of CLIPBOARD_MANAGER to save the
// text targets (listed in a property of our window), and keep serving its requests (the thread
// runs on) until it says it is done, or the limit passes.
void X11Clipboard::handOverToManager() {
    xcb_connection_t* c = connection_->get();
    XcbPtr<xcb_get_selection_owner_reply_t> manager(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_.manager), nullptr));
    if (!manager || manager->owner == XCB_NONE) return;
    std::unique_lock lock(mutex_);
    // The lock is held from here to the wait, so the thread cannot record the manager's answer
    // before managerAnswered_ is reset.
    managerAnswered_ = false;
    // SAVE_TARGETS tells the manager to fetch UTF8_STRING and STRING, listed in the DARIDU_SAVE
    // property of this window.
    const std::vector<xcb_atom_t> targets = {atoms_.utf8, XCB_ATOM_STRING};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, atoms_.saved, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(targets.size()), targets.data());
    xcb_convert_selection(c, window_, atoms_.manager, atoms_.saveTargets, atoms_.saved,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    // Returns on the manager's SelectionNotify or when handoverLimit passes, whichever comes
    // first.
    arrived_.wait_for(lock, options_.handoverLimit, [&] { return managerAnswered_; });
}

void X11Clipboard::serve(std::stop_token stop) {
    xcb_connection_t* c = connection_->get();
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!stop.stop_requested() && !xcb_connection_has_error(c)) {
        // Events are polled without blocking so that the stop token is checked; an idle pass also
        // expires stalled transfers before sleeping up to 50 ms for input.
        XcbPtr<xcb_generic_event_t> event(xcb_poll_for_event(c));
        if (!event) {
            dropStalledTransfers();
            ::poll(&p, 1, 50);
            continue;
        }
        // The top bit marks events sent by SendEvent; masking it handles those the same way as
        // events the server made.
        switch (event->response_type & 0x7f) {
            case 0: {  // an error of a request without a reply: a requestor that went away
                const auto& error = *reinterpret_cast<const xcb_generic_error_t*>(event.get());
                if (error.error_code == kBadWindow) forgetRequestor(error.resource_id);
                break;
            }
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
                break;
            case XCB_SELECTION_CLEAR: {
                std::lock_guard lock(mutex_);
                // Another client took the clipboard, so every request from now on is refused.
                owned_.reset();
                break;
            }
            case XCB_SELECTION_NOTIFY: {
                const auto& n = *reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
                std::lock_guard lock(mutex_);
                // Notifies are split: the manager's ends a handover, and any other is a read's
                // answer, counted so that readText can tell a new answer from an old one.
                if (n.selection == atoms_.manager) {
                    managerAnswered_ = true;
                } else {
                    ++notifications_;
                    notified_ = n.property;
                }
                arrived_.notify_all();
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto& n = *reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (n.window == window_) {
                    // Only new values of the incoming property count as chunks; the deletions that
                    // reading performs are not counted.
                    if (n.atom == atoms_.incoming && n.state == XCB_PROPERTY_NEW_VALUE) {
                        std::lock_guard lock(mutex_);
                        ++newChunks_;
                        arrived_.notify_all();
                    }
                } else if (n.state == XCB_PROPERTY_DELETE) {
                    // A requestor's deletion of a property asks for the next INCR chunk;
                    // continueTransfer ignores properties that no transfer uses.
                    continueTransfer(n);
                }
                break;
            }
            default:
                break;
        }
    }
}

void X11Clipboard::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection_->get();
    std::shared_ptr<const std::string> text;
    {
        std::lock_guard lock(mutex_);
        // Taking a copy of the shared pointer keeps the text alive for this answer even if
        // writeText replaces it meanwhile.
        text = owned_;
    }
    // Old clients name no property: the target is the property then.
    const xcb_atom_t property =
        request.property == XCB_ATOM_NONE ? request.target : request.property;
    bool given = false;
    // Requests for another selection, or made while nothing is owned, fall through to a refusal.
    if (text && request.selection == atoms_.clipboard) {
        if (request.target == atoms_.targets) {
            const std::vector<xcb_atom_t> targets = {atoms_.targets, atoms_.utf8, atoms_.text,
                                                     XCB_ATOM_STRING};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(targets.size()),
                                targets.data());
            // TARGETS lists itself and the three text targets as 32-bit atoms.
            given = true;
        } else if (request.target == atoms_.utf8 || request.target == atoms_.text ||
                   request.target == XCB_ATOM_STRING) {
            const bool plain = request.target == XCB_ATOM_STRING;
            const xcb_atom_t type = plain ? xcb_atom_t{XCB_ATOM_STRING} : atoms_.utf8;
            // STRING gets a Latin-1 copy; UTF8_STRING and TEXT share the owned text, and both are
            // typed UTF8_STRING.
            auto bytes = plain ? std::make_shared<const std::string>(latin1(*text)) : text;
            // Text up to one chunk goes in a single property; for example, with a chunk of 262076
            // bytes, a 300000-byte text goes by INCR.
            if (bytes->size() <= options_.chunk) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                    static_cast<std::uint32_t>(bytes->size()), bytes->data());
                given = true;
            } else {
                given = startTransfer(request, property, type, std::move(bytes));
            }
        }
    }
    // Every request gets a SelectionNotify, naming the property on success and NONE on refusal.
    sendNotify(c, request, given ? property : static_cast<xcb_atom_t>(XCB_NONE));
    xcb_flush(c);
}

// Announces an INCR transfer: the requestor's deletion of the INCR property asks for the first
// chunk. Its property changes are watched before it can see the answer, so none is missed.
bool X11Clipboard::startTransfer(const xcb_selection_request_event_t& request, xcb_atom_t property,
                                 xcb_atom_t type, std::shared_ptr<const std::string> bytes) {
    xcb_connection_t* c = connection_->get();
    // The size is a lower bound for the requestor; a text beyond 4 GiB says the largest.
    const auto size = static_cast<std::uint32_t>(
        std::min<std::size_t>(bytes->size(), std::numeric_limits<std::uint32_t>::max()));
    watchProperties(c, request.requestor, true);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_.incr, 32, 1,
                        &size);
    // Keyed by requestor window and property, so one window can hold several transfers; a repeated
    // request on the same pair replaces the old transfer and starts again from byte 0.
    transfers_[{request.requestor, property}] =
        Transfer{std::move(bytes), type, 0, Clock::now() + options_.transferLimit};
    return true;
}

void X11Clipboard::continueTransfer(const xcb_property_notify_event_t& event) {
    const auto found = transfers_.find({event.window, event.atom});
    if (found == transfers_.end()) return;
    xcb_connection_t* c = connection_->get();
    Transfer& transfer = found->second;
    // Once every byte has been sent, length becomes 0 and an empty property is written, which ends
    // the transfer for the requestor.
    const std::size_t length = std::min(options_.chunk, transfer.bytes->size() - transfer.sent);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, event.window, event.atom, transfer.type, 8,
                        static_cast<std::uint32_t>(length), transfer.bytes->data() + transfer.sent);
    transfer.sent += length;
    // Each chunk sent restarts the deadline, so a requestor is dropped only after being silent for
    // transferLimit.
    transfer.deadline = Clock::now() + options_.transferLimit;
    if (length == 0) {  // the empty chunk that ends it has gone
        transfers_.erase(found);
        // The requestor's event mask is cleared only when no other transfer with that window
        // remains.
        const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                      [&](const auto& t) { return t.first.first == event.window; });
        if (!more) watchProperties(c, event.window, false);
    }
    xcb_flush(c);
}

void X11Clipboard::dropStalledTransfers() {
    const auto now = Clock::now();
    std::vector<xcb_window_t> dropped;
    // Expired transfers are removed first; each dropped window then stops being watched unless
    // another of its transfers remains.
    for (auto t = transfers_.begin(); t != transfers_.end();) {
        if (t->second.deadline < now) {
            dropped.push_back(t->first.first);
            t = transfers_.erase(t);
        } else {
            ++t;
        }
    }
    if (dropped.empty()) return;
    xcb_connection_t* c = connection_->get();
    for (const xcb_window_t window : dropped) {
        const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                      [&](const auto& t) { return t.first.first == window; });
        if (!more) watchProperties(c, window, false);
    }
    xcb_flush(c);
}

void X11Clipboard::forgetRequestor(xcb_window_t requestor) {
    // Called on BadWindow: the window is gone, so its transfers are dropped without touching its
    // event mask.
    std::erase_if(transfers_, [&](const auto& t) { return t.first.first == requestor; });
}

Status X11Clipboard::writeText(std::string_view text) {
    xcb_connection_t* c = connection_->get();
    {
        std::lock_guard lock(mutex_);
        // The text is stored before ownership is claimed, so a request that arrives right after
        // the claim is answered with it.
        owned_ = std::make_shared<const std::string>(text);
    }
    // The owner query after the claim is a round trip that shows whether the server accepted it.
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
    // reading_ lets only one read at a time use the incoming property and the counters.
    std::lock_guard reading(reading_);
    xcb_connection_t* c = connection_->get();
    {
        std::lock_guard lock(mutex_);
        if (owned_) {
            // Still ours unless another client has taken it and its clear is on the way.
            XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
                c, xcb_get_selection_owner(c, atoms_.clipboard), nullptr));
            // While the server still names this window as owner, the stored text is returned
            // without converting the selection.
            if (owner && owner->owner == window_) return *owned_;
        }
    }
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms_.clipboard), nullptr));
    // No owner means an empty clipboard, not an error.
    if (!owner || owner->owner == XCB_NONE) return std::string();

    std::unique_lock lock(mutex_);
    // before is taken under the lock, ahead of the request, so the answer cannot be counted before
    // the baseline is recorded.
    const std::uint64_t before = notifications_;
    // What an abandoned read may have left is not part of this one.
    xcb_delete_property(c, window_, atoms_.incoming);
    xcb_convert_selection(c, window_, atoms_.clipboard, atoms_.utf8, atoms_.incoming,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    // Waits up to readLimit for a new SelectionNotify; notified_ then holds its property, or NONE
    // when the owner refused.
    if (!arrived_.wait_for(lock, options_.readLimit, [&] { return notifications_ != before; }))
        return Error{"The clipboard's owner did not answer"};
    if (notified_ == XCB_NONE) return std::string();  // no text in it
    // Every new value of the property up to the answer has been counted (the owner set it
    // before it answered); the next one is the first chunk of an INCR transfer.
    const std::uint64_t chunksBefore = newChunks_;
    lock.unlock();
    // The get deletes the property (delete argument 1), and for INCR that deletion asks the owner
    // for the first chunk; a length of 0x1fffffff four-byte units asks for the whole value.
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 1, window_, atoms_.incoming, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff),
        nullptr));
    if (!reply) return Error{"Cannot read the clipboard"};
    if (reply->type == atoms_.incr) {
        std::size_t announced = 0;
        // The INCR value is the size the owner announced; a value above largestRead refuses the
        // read before any chunk is fetched.
        if (reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
            announced = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        if (announced > options_.largestRead)
            return Error{"The clipboard's text is too large to read"};
        return readIncrementally(chunksBefore);
    }
    // A reply in any format other than 8-bit is read as empty text.
    if (reply->format != 8) return std::string();
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The chunks of an INCR answer: each arrives as a new value of the incoming property, is read
// and deleted (which asks for the next), until an empty one.
Result<std::string> X11Clipboard::readIncrementally(std::uint64_t chunksBefore) {
    xcb_connection_t* c = connection_->get();
    std::string text;
    // seen starts at the count taken at the answer, so only values set after it count as chunks.
    std::uint64_t seen = chunksBefore;
    for (;;) {
        std::unique_lock lock(mutex_);
        // Each chunk must arrive within readLimit of the one before.
        if (!arrived_.wait_for(lock, options_.readLimit, [&] { return newChunks_ != seen; }))
            return Error{"The clipboard's owner did not answer"};
        seen = newChunks_;
        lock.unlock();
        // Reading with delete set removes the chunk, which asks the owner for the next one.
        XcbPtr<xcb_get_property_reply_t> chunk(
            xcb_get_property_reply(c,
                                   xcb_get_property(c, 1, window_, atoms_.incoming,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff),
                                   nullptr));
        if (!chunk) return Error{"Cannot read the clipboard"};
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(chunk.get()));
        // The empty chunk ends the transfer, and the text is complete.
        if (length == 0) return text;
        if (chunk->format != 8) return Error{"Cannot read the clipboard"};
        // largestRead caps the total assembled text, whatever size the owner announced.
        if (text.size() + length > options_.largestRead)
            return Error{"The clipboard's text is too large to read"};
        text.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), length);
    }
}

}  // namespace daridu::x11
