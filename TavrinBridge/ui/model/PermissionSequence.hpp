#pragma once
// The one-time permission sequence of the walk-through: access requests for the three personal-
// data stores, then one probe per application, each raced against a time limit, strictly one
// after another with a short pause after each probe. Runs on one asio loop (the app's main
// loop); the probes run on a thread of their own each, so the loop never waits for a prompt.

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/PermissionRequests.hpp"
#include "ui/model/UiTimings.hpp"

namespace daridu::ui {

// The twenty applications probed, in order.
const std::array<std::string_view, 20>& probedApps();
// The probe's script for one application: tell application "Finder" to get name.
std::string probeSource(std::string_view app);
// All 23 items of the sequence: "Calendar", "Reminders", "Contacts", then the applications.
std::array<std::string_view, 23> permissionItems();

class PermissionSequence : public std::enable_shared_from_this<PermissionSequence> {
  public:
    struct Events {
        // One item is finished: its name, its value (always true for the stores; for an app,
        // whether its probe ran without error in time) and how many are finished now.
        std::function<void(std::string_view item, bool value, int finished)> itemDone;
        std::function<void()> finished;
    };

    // Starts at once; every event runs on `loop`. The loop must outlive every probe thread
    // (the app's main loop lives until the process ends).
    static std::shared_ptr<PermissionSequence> start(boost::asio::io_context& loop,
                                                     std::shared_ptr<PermissionRequests> requests,
                                                     UiTimings timings, Events events);
    ~PermissionSequence();

    PermissionSequence(boost::asio::io_context& loop, std::shared_ptr<PermissionRequests> requests,
                       UiTimings timings, Events events);

  private:
    void requestStore(std::size_t index);
    void probe(std::size_t app);
    void raceSettled(std::size_t app);
    void itemFinished(std::string_view item, bool value);

    boost::asio::io_context& loop_;
    std::shared_ptr<PermissionRequests> requests_;
    UiTimings timings_;
    Events events_;
    boost::asio::steady_timer timer_;
    int finished_ = 0;
    // The race of the current app probe.
    std::optional<bool> first_;
    bool probeEnded_ = false;
    bool timerEnded_ = false;
    std::thread probeThread_;
};

}  // namespace daridu::ui
