#pragma once
// The CLIPBOARD selection as UTF-8 text, in process: one XCB connection of its own with a
// hidden window, and one thread that answers the other clients while the agent owns the
// selection (TARGETS, UTF8_STRING, TEXT and STRING) until another client takes it. Reading asks
// the owner for UTF8_STRING and waits a limited time for its answer.
//
// Not handled: texts larger than one request (INCR transfers, both ways) are refused, and the
// text is not handed to a clipboard manager, so it goes when the agent ends.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Clipboard.hpp"
#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::x11 {

class X11Clipboard final : public Clipboard {
  public:
    // Fails when the display does not answer.
    static Result<std::shared_ptr<X11Clipboard>> make(
        const std::string& display, std::chrono::milliseconds readLimit = std::chrono::seconds(2));
    ~X11Clipboard() override;

    bool isAvailable() const override { return true; }
    Result<std::string> readText() override;
    Status writeText(std::string_view text) override;

  private:
    X11Clipboard(std::shared_ptr<XcbConnection> connection, std::chrono::milliseconds readLimit);
    void serve(std::stop_token stop);
    void answer(const xcb_selection_request_event_t& request);

    std::shared_ptr<XcbConnection> connection_;
    std::chrono::milliseconds readLimit_;
    xcb_window_t window_ = 0;
    struct Atoms {
        xcb_atom_t clipboard, targets, utf8, text, incoming;
    } atoms_{};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<std::string> owned_;    // the text while the agent owns the selection
    std::uint64_t notifications_ = 0;     // SelectionNotify events seen
    std::optional<xcb_atom_t> notified_;  // the property of the last one (NONE: refused)
    std::jthread thread_;                 // last: stopped before the rest goes
};

}  // namespace daridu::x11
