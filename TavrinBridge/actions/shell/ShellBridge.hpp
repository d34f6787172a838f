#pragma once
// Shell commands and named shell sessions: "shell.run" and the five session actions; typing
// into a terminal application the user sees: "shell.session_type_to" and
// "shell.session_focus_terminal".

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "actions/shell/ShellSession.hpp"
#include "core/ActionRegistry.hpp"
#include "core/Timings.hpp"
#include "platform/Accessibility.hpp"
#include "platform/Clock.hpp"
#include "platform/EventPoster.hpp"
#include "platform/ToolTable.hpp"
#include "platform/Workspace.hpp"

namespace daridu {

// The desktop services that typing into a terminal drives. The defaults are a desktop where
// no application is found and no event can be posted.
struct TerminalDesktop {
    std::shared_ptr<Workspace> workspace = std::make_shared<NoWorkspace>();
    std::shared_ptr<Accessibility> accessibility = std::make_shared<NoAccessibility>();
    std::shared_ptr<EventPoster> events = std::make_shared<NoEventPoster>();
    std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
};

class ShellBridge {
  public:
    using Clock = ShellSession::Clock;

    // `shell` runs command lines (its args come before the line) and is the default session
    // program (started without args); commands and sessions start in `homeDirectory`.
    // A stop request (the agent is ending) ends every session and what commands left running.
    // A request's own stop token (ActionParams::stopToken) ends its command or cuts its wait
    // short. Terminal typing drives `desktop` and waits on its clock.
    ShellBridge(ToolCommand shell, std::string homeDirectory, Timings timings,
                std::function<Clock::time_point()> now = Clock::now, std::stop_token stop = {},
                TerminalDesktop desktop = {});
    // Ends every session and everything commands and sessions started.
    ~ShellBridge();
    ShellBridge(const ShellBridge&) = delete;
    ShellBridge& operator=(const ShellBridge&) = delete;

    ActionResult run(const ActionParams& params);
    ActionResult sessionStart(const ActionParams& params);
    ActionResult sessionSend(const ActionParams& params);
    ActionResult sessionRead(const ActionParams& params);
    ActionResult sessionEnd(const ActionParams& params);
    ActionResult sessionList(const ActionParams& params);
    // Brings a running application to the front and types the text into it as keystrokes.
    ActionResult sessionTypeTo(const ActionParams& params);
    // Brings the code editor to the front and toggles its terminal panel (Control-`).
    ActionResult sessionFocusTerminal(const ActionParams& params);

    static void addActions(ActionRegistry& registry, std::shared_ptr<ShellBridge> self);

    // The registered session of that name, if any.
    std::shared_ptr<ShellSession> session(std::string_view name);

  private:
    static bool isCommandBlocked(std::string_view command);
    // Registers `session`, ending one already registered under its name.
    void insertSession(std::shared_ptr<ShellSession> session);
    void endAllSessions();
    // Ends what commands that have ended left running, and every orphan they left.
    void endLeftRunning();
    // Keeps what a command left running, detached from its output, until the agent ends.
    void keepLeftRunning(ProcessBox box);
    // The answer of a send or a read: what the session wrote during `wait`, and whether it runs.
    ActionResult outputAfter(const std::string& name, ShellSession& session, Clock::duration wait,
                             std::stop_token stop);
    Clock::duration waitParameter(const ActionParams& params, Clock::duration fallback) const;

    const ToolCommand shell_;
    const std::string homeDirectory_;
    const Timings timings_;
    const std::function<Clock::time_point()> now_;
    const TerminalDesktop desktop_;

    std::mutex sessionLock_;  // guards sessions_; never held across a wait, start or write
    std::map<std::string, std::shared_ptr<ShellSession>, std::less<>> sessions_;

    std::mutex leftLock_;  // guards leftRunning_
    std::vector<ProcessBox> leftRunning_;
    OrphanReaping reaping_;

    const std::stop_token stop_;
    std::optional<std::stop_callback<std::function<void()>>> onStop_;  // last: goes first
};

}  // namespace daridu
