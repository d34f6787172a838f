#pragma once
// Small X clients for the clipboard tests, each on a connection and thread of its own: an owner
// of CLIPBOARD that answers with an INCR transfer and stops after a few chunks, and a clipboard
// manager that saves the clipboard's text when asked (SAVE_TARGETS).

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::test {

// Owns CLIPBOARD; answers every UTF8_STRING request with INCR for `announced` bytes, then
// writes `chunks` chunks of 1000 'x' (one per deletion) and never the rest.
class StallingIncrOwner {
  public:
    static std::unique_ptr<StallingIncrOwner> start(const std::string& display,
                                                    std::size_t announced, int chunks);

  private:
    StallingIncrOwner(std::shared_ptr<x11::XcbConnection> connection, std::size_t announced,
                      int chunks);
    void run(std::stop_token stop);

    std::shared_ptr<x11::XcbConnection> connection_;
    std::size_t announced_;
    int chunks_;
    xcb_window_t window_ = 0;
    std::jthread thread_;
};

// Owns CLIPBOARD_MANAGER. On SAVE_TARGETS it asks for CLIPBOARD as UTF8_STRING (a text small
// enough for one property), keeps it and answers; it never answers when `answers` is false.
class FakeClipboardManager {
  public:
    static std::unique_ptr<FakeClipboardManager> start(const std::string& display,
                                                       bool answers = true);
    // The text saved so far, if any.
    std::optional<std::string> saved();

  private:
    FakeClipboardManager(std::shared_ptr<x11::XcbConnection> connection, bool answers);
    void run(std::stop_token stop);

    std::shared_ptr<x11::XcbConnection> connection_;
    bool answers_;
    xcb_window_t window_ = 0;
    std::mutex mutex_;
    std::optional<std::string> saved_;
    std::jthread thread_;
};

}  // namespace daridu::test
