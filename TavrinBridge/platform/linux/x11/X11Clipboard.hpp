#pragma once
// The CLIPBOARD selection as UTF-8 text, in process: one XCB connection of its own with a
// hidden window, and one thread that answers the other clients while the agent owns the
// selection (TARGETS, UTF8_STRING, TEXT and STRING) until another client takes it.
//
// Large texts go in INCR transfers both ways. Writing: a text above `X11ClipboardOptions::chunk`
// (or above what one request can carry) is announced as INCR with its size and then written a chunk
// at a time, each after the requestor deleted the one before; several transfers run at once (one
// per requestor window and property), and one whose requestor stops deleting for
// `X11ClipboardOptions::transferLimit` is dropped. Reading asks the owner for UTF8_STRING and waits
// `X11ClipboardOptions::readLimit` for its answer, and as long again for each chunk of an INCR
// answer; a text above `X11ClipboardOptions::largestRead` is refused.
//
// When the agent ends while it owns the selection and a clipboard manager runs (a client owns
// CLIPBOARD_MANAGER), the text is handed to it (SAVE_TARGETS) so that it outlives the agent:
// the thread keeps serving the manager's requests until it answers or
// `X11ClipboardOptions::handoverLimit` passes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/Clipboard.hpp"
#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::x11 {

// The limits and sizes of an X11Clipboard (a type of its own so that it can be a default
// argument).
struct X11ClipboardOptions {
    // How long the owner has to answer a read, and to give each further chunk of an INCR
    // answer.
    std::chrono::milliseconds readLimit = std::chrono::seconds(2);
    // How long a requestor of an INCR transfer has to take each chunk before it is dropped.
    std::chrono::milliseconds transferLimit = std::chrono::seconds(5);
    // How long the agent's end waits for a clipboard manager to take the text.
    std::chrono::milliseconds handoverLimit = std::chrono::milliseconds(1500);
    // Texts above this size are written in chunks of this size (INCR).
    std::size_t chunk = 256 * 1024;
    // The largest text a read accepts.
    std::size_t largestRead = 64 * 1024 * 1024;
};

class X11Clipboard final : public Clipboard {
  public:
    using Options = X11ClipboardOptions;

    // Fails when the display does not answer.
    static Result<std::shared_ptr<X11Clipboard>> make(const std::string& display,
                                                      Options options = {});
    ~X11Clipboard() override;

    bool isAvailable() const override { return true; }
    Result<std::string> readText() override;
    Status writeText(std::string_view text) override;

  private:
    // An INCR transfer to one requestor's property: the bytes, how far they have gone, and
    // when the requestor must have taken the last chunk.
    struct Transfer {
        std::shared_ptr<const std::string> bytes;
        xcb_atom_t type = 0;
        std::size_t sent = 0;
        std::chrono::steady_clock::time_point deadline;
    };
    using TransferKey = std::pair<xcb_window_t, xcb_atom_t>;

    X11Clipboard(std::shared_ptr<XcbConnection> connection, Options options);
    void serve(std::stop_token stop);
    void answer(const xcb_selection_request_event_t& request);
    bool startTransfer(const xcb_selection_request_event_t& request, xcb_atom_t property,
                       xcb_atom_t type, std::shared_ptr<const std::string> bytes);
    void continueTransfer(const xcb_property_notify_event_t& event);
    void dropStalledTransfers();
    void forgetRequestor(xcb_window_t requestor);
    bool ownsClipboard();
    void handOverToManager();
    Result<std::string> readIncrementally(std::uint64_t chunksBefore);

    std::shared_ptr<XcbConnection> connection_;
    Options options_;
    xcb_window_t window_ = 0;
    struct Atoms {
        xcb_atom_t clipboard, targets, utf8, text, incoming, incr, manager, saveTargets, saved;
    } atoms_{};
    std::mutex reading_;  // one read at a time: they share the incoming property
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::shared_ptr<const std::string> owned_;   // the text while the agent owns the selection
    std::uint64_t notifications_ = 0;            // SelectionNotify events of CLIPBOARD seen
    std::optional<xcb_atom_t> notified_;         // the property of the last one (NONE: refused)
    std::uint64_t newChunks_ = 0;                // new values of the incoming property seen
    bool managerAnswered_ = false;               // the clipboard manager's SelectionNotify came
    std::map<TransferKey, Transfer> transfers_;  // only touched by the thread
    std::jthread thread_;                        // last: stopped before the rest goes
};

}  // namespace daridu::x11
