#include "actions/shell/ShellBridge.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "actions/ToolSpawn.hpp"
#include "base/Text.hpp"

namespace daridu {
namespace {

// Compared as plain, case-sensitive substrings, in this order.
constexpr std::array<std::string_view, 18> kBlockedFragments = {"rm -rf /",
                                                                "rm -rf /*",
                                                                "rm -Rf /",
                                                                "rm -Rf /*",
                                                                "diskutil erase",
                                                                "diskutil eraseDisk",
                                                                "diskutil eraseVolume",
                                                                "mkfs",
                                                                "format",
                                                                "dd if=",
                                                                ":(){ :|:",
                                                                "> /dev/sd",
                                                                "> /dev/disk",
                                                                "chmod -R 000 /",
                                                                "chown -R",
                                                                "sudo",
                                                                "su -",
                                                                "dsenableroot"};

constexpr std::string_view kBlockedMessage =
    "Command blocked for safety. Dangerous operations are not allowed.";

// Per stream, one run answers with at most this many characters, plus the marker.
constexpr std::size_t kRunCap = 51'200;
constexpr std::string_view kRunMarker = "\n... [output truncated at 50KB]";
// Bytes of each stream a run keeps: enough for 51,200 characters of up to 80 bytes each.
// Everything beyond is still read (and checked for UTF-8), but not kept.
constexpr std::size_t kRunKeptBytes = 4 * 1024 * 1024;

// "wait_ms" is used within 0..4,294,967 ms; values outside are moved to the nearest end.
constexpr std::int64_t kLongestWaitMs = 4'294'967;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// "1 process", "3 processes".
std::string processCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " process" : " processes");
}

std::string unknownSession(const std::string& name) {
    return "No session named '" + name + "'.";
}

std::string endedSession(const std::string& name) {
    return "Session '" + name + "' has ended. Start a new one.";
}

}  // namespace

ShellBridge::ShellBridge(ToolCommand shell, std::string homeDirectory, Timings timings,
                         std::function<Clock::time_point()> now, std::stop_token stop,
                         TerminalDesktop desktop)
    : shell_(std::move(shell)),
      homeDirectory_(std::move(homeDirectory)),
      timings_(timings),
      now_(std::move(now)),
      desktop_(std::move(desktop)),
      reaping_(OrphanReaping::start()),
      stop_(std::move(stop)) {
    onStop_.emplace(stop_, std::function<void()>([this] {
                        endAllSessions();
                        endLeftRunning();
                    }));
}

ShellBridge::~ShellBridge() {
    onStop_.reset();
    endAllSessions();
    endLeftRunning();
}

void ShellBridge::keepLeftRunning(ProcessBox box) {
    std::vector<ProcessBox> ended;
    std::lock_guard lock(leftLock_);
    // Boxes whose processes have all ended go now (their groups removed, their roots reaped).
    for (auto& kept : leftRunning_)
        if (kept.empty()) ended.push_back(std::move(kept));
    std::erase_if(leftRunning_, [](const ProcessBox& kept) { return kept.root() < 0; });
    leftRunning_.push_back(std::move(box));
}

void ShellBridge::endLeftRunning() {
    std::vector<ProcessBox> ending;
    {
        std::lock_guard lock(leftLock_);
        ending.swap(leftRunning_);
    }
    ending.clear();
    reaping_.endAdopted();
}

void ShellBridge::endAllSessions() {
    std::map<std::string, std::shared_ptr<ShellSession>, std::less<>> ending;
    {
        std::lock_guard lock(sessionLock_);
        ending.swap(sessions_);
    }
    // Every group is told first, so that their grace periods run side by side.
    for (auto& [name, session] : ending) session->terminate();
}

bool ShellBridge::isCommandBlocked(std::string_view command) {
    const std::string_view text = trimmed(command);
    return std::any_of(
        kBlockedFragments.begin(), kBlockedFragments.end(),
        [&](std::string_view fragment) { return text.find(fragment) != std::string_view::npos; });
}

ActionResult ShellBridge::run(const ActionParams& params) {
    const auto* command = params.string("command");
    if (!command) return errorResult("command required");
    if (isCommandBlocked(*command)) return errorResult(std::string(kBlockedMessage));

    // No limit below zero (the limit has passed at launch) and none beyond the longest honoured.
    using Seconds = std::chrono::duration<double>;
    const double longest =
        std::chrono::duration_cast<Seconds>(timings_.shellRunLongestTimeout).count();
    double timeout = std::chrono::duration_cast<Seconds>(timings_.shellRunTimeout).count();
    if (const auto given = params.number("timeout")) timeout = *given;
    if (!(timeout >= 0)) timeout = 0;  // also NaN
    timeout = std::min(timeout, longest);

    auto spawn = toolSpawnOptions(shell_, {*command});
    if (!homeDirectory_.empty()) spawn.workingDirectory = homeDirectory_;
    spawn.unsetEnvironment = {"SUDO_ASKPASS"};
    spawn.stdinMode = Stdio::Null;

    Utf8Chunker checks[2];
    bool valid[2] = {true, true};
    CaptureOptions capture;
    capture.timeout = std::chrono::duration_cast<Clock::duration>(Seconds(timeout));
    capture.captureLimit = kRunKeptBytes;
    capture.terminateGrace =
        std::chrono::duration_cast<std::chrono::milliseconds>(timings_.shellTerminateGrace);
    capture.stop = params.stopToken();
    capture.keepDetached = true;
    capture.onOutput = [&](int stream, std::string_view bytes) {
        if (valid[stream] && !checks[stream].next(bytes)) valid[stream] = false;
    };

    auto ran = runCaptured(std::move(spawn), capture);
    if (!ran) return errorResult("Failed to start process: " + ran.error().description);
    auto& result = *ran;

    // Output that is not valid UTF-8 as a whole reads as empty text.
    const auto text = [&](std::string& bytes, int stream) {
        if (!valid[stream] || checks[stream].incomplete()) return std::string();
        return capText(std::move(bytes), kRunCap, kRunCap, kRunMarker);
    };
    const auto code = result.status.exited ? result.status.code : result.status.signal;
    DynamicMap answer{{"exitCode", DynamicValue(code)},
                      {"stdout", DynamicValue(text(result.out, 0))},
                      {"stderr", DynamicValue(text(result.err, 1))}};
    if (result.timedOut) {
        answer.set("timedOut", true);
        answer.set("error", "Command timed out after " +
                                std::to_string(static_cast<std::int64_t>(timeout)) + " seconds");
        if (result.exitedBeforeLimit)
            answer.set("note",
                       "The command exited, but processes it started kept its output open until "
                       "the time limit ended them.");
    }
    if (result.leftRunning) {
        const auto count = result.leftRunning->members().size();
        keepLeftRunning(std::move(*result.leftRunning));
        answer.set("note", processCount(count) + " the command started " +
                               (count == 1 ? "keeps" : "keep") +
                               " running in the background until the agent ends.");
    }
    return answer;
}

ShellBridge::Clock::duration ShellBridge::waitParameter(const ActionParams& params,
                                                        Clock::duration fallback) const {
    const auto given = params.integer("wait_ms");
    if (!given) return fallback;
    return std::chrono::milliseconds(std::clamp<std::int64_t>(*given, 0, kLongestWaitMs));
}

std::shared_ptr<ShellSession> ShellBridge::session(std::string_view name) {
    std::lock_guard lock(sessionLock_);
    const auto it = sessions_.find(name);
    return it == sessions_.end() ? nullptr : it->second;
}

void ShellBridge::insertSession(std::shared_ptr<ShellSession> session) {
    std::shared_ptr<ShellSession> replaced;
    {
        std::lock_guard lock(sessionLock_);
        auto& slot = sessions_[session->name()];
        // A start under the same name that finished in the meantime loses the name.
        replaced = std::exchange(slot, std::move(session));
        if (replaced) replaced->terminate();
    }
}

ActionResult ShellBridge::sessionStart(const ActionParams& params) {
    const auto* name = params.string("name");
    if (!name) return errorResult("session name required");
    ShellSession::Options options;
    options.name = *name;
    options.command = shell_.path;
    if (const auto* command = params.string("command")) options.command = *command;
    if (const auto* args = params.array("args")) {
        const bool allStrings = std::all_of(args->begin(), args->end(),
                                            [](const DynamicValue& v) { return v.isString(); });
        if (allStrings)
            for (const auto& arg : *args) options.args.push_back(*arg.asString());
    }
    options.workingDirectory = homeDirectory_;
    options.created = now_();
    options.terminateGrace =
        std::chrono::duration_cast<std::chrono::milliseconds>(timings_.shellTerminateGrace);

    std::shared_ptr<ShellSession> previous;
    {
        std::lock_guard lock(sessionLock_);
        if (const auto it = sessions_.find(*name); it != sessions_.end()) {
            previous = std::move(it->second);
            previous->terminate();
            sessions_.erase(it);
        }
    }
    previous.reset();  // reaped here, outside the lock

    auto session = std::make_shared<ShellSession>(std::move(options));
    if (const auto started = session->start(); !started)
        return errorResult("Failed to start session: " + started.error().description);
    auto [out, err] = session->readOutput(timings_.sessionStartWait, params.stopToken());
    insertSession(session);
    return DynamicMap{{"status", "started"},
                      {"name", DynamicValue(*name)},
                      {"stdout", DynamicValue(std::move(out))},
                      {"stderr", DynamicValue(std::move(err))}};
}

ActionResult ShellBridge::sessionSend(const ActionParams& params) {
    const auto* name = params.string("name");
    if (!name) return errorResult("session name required");
    const auto* input = params.string("input");
    if (!input) return errorResult("input text required");
    const auto wait = waitParameter(params, timings_.sessionSendWait);

    auto session = this->session(*name);
    if (!session)
        return errorResult("No session named '" + *name +
                           "'. Start one with shell.session_start first.");
    // Only this session leaves the registry: a new one under the same name stays.
    const auto forget = [&] {
        std::lock_guard lock(sessionLock_);
        if (const auto it = sessions_.find(*name); it != sessions_.end() && it->second == session)
            sessions_.erase(it);
    };
    if (!session->isRunning()) {
        forget();
        return errorResult(endedSession(*name));
    }

    // Earlier output nobody read is dropped.
    session->readOutput(timings_.sessionSendSettle, params.stopToken());
    switch (session->send(*input, timings_.sessionInputTimeout)) {
        case ShellSession::SendOutcome::Sent:
            break;
        case ShellSession::SendOutcome::InputClosed:
            if (!session->isRunning()) {
                forget();
                return errorResult(endedSession(*name));
            }
            return errorResult("Session '" + *name +
                               "' has closed its input. The text was not sent.");
        case ShellSession::SendOutcome::InputStalled:
            return errorResult("Session '" + *name +
                               "' is not reading its input. The text was not sent in full.");
    }
    return outputAfter(*name, *session, wait, params.stopToken());
}

ActionResult ShellBridge::outputAfter(const std::string& name, ShellSession& session,
                                      Clock::duration wait, std::stop_token stop) {
    auto [out, err] = session.readOutput(wait, std::move(stop));
    return DynamicMap{{"name", DynamicValue(name)},
                      {"stdout", DynamicValue(std::move(out))},
                      {"stderr", DynamicValue(std::move(err))},
                      {"running", session.isRunning()}};
}

ActionResult ShellBridge::sessionRead(const ActionParams& params) {
    const auto* name = params.string("name");
    if (!name) return errorResult("session name required");
    const auto wait = waitParameter(params, timings_.sessionReadWait);
    auto session = this->session(*name);
    if (!session) return errorResult(unknownSession(*name));
    return outputAfter(*name, *session, wait, params.stopToken());
}

ActionResult ShellBridge::sessionEnd(const ActionParams& params) {
    const auto* name = params.string("name");
    if (!name) return errorResult("session name required");
    std::shared_ptr<ShellSession> ended;
    {
        std::lock_guard lock(sessionLock_);
        const auto it = sessions_.find(*name);
        if (it == sessions_.end()) return errorResult(unknownSession(*name));
        ended = std::move(it->second);
        ended->terminate();
        sessions_.erase(it);
    }
    ended.reset();  // reaped here, outside the lock
    return DynamicMap{{"status", "ended"}, {"name", DynamicValue(*name)}};
}

ActionResult ShellBridge::sessionList(const ActionParams& /*params*/) {
    const auto now = now_();
    DynamicArray list;
    std::lock_guard lock(sessionLock_);
    for (const auto& [name, session] : sessions_) {
        const auto uptime =
            std::chrono::duration_cast<std::chrono::seconds>(now - session->created());
        list.push_back(DynamicMap{
            {"name", DynamicValue(name)},
            {"running", session->isRunning()},
            {"uptime_seconds", DynamicValue(std::max<std::int64_t>(uptime.count(), 0))}});
    }
    const auto count = static_cast<std::int64_t>(list.size());
    return DynamicMap{{"sessions", DynamicValue(std::move(list))}, {"count", DynamicValue(count)}};
}

void ShellBridge::addActions(ActionRegistry& registry, std::shared_ptr<ShellBridge> self) {
    registry.add(ActionId::ShellRun, &ShellBridge::run, self);
    registry.add(ActionId::ShellSessionStart, &ShellBridge::sessionStart, self);
    registry.add(ActionId::ShellSessionSend, &ShellBridge::sessionSend, self);
    registry.add(ActionId::ShellSessionRead, &ShellBridge::sessionRead, self);
    registry.add(ActionId::ShellSessionEnd, &ShellBridge::sessionEnd, self);
    registry.add(ActionId::ShellSessionList, &ShellBridge::sessionList, self);
    registry.add(ActionId::ShellSessionTypeTo, &ShellBridge::sessionTypeTo, self);
    registry.add(ActionId::ShellSessionFocusTerminal, &ShellBridge::sessionFocusTerminal, self);
}

}  // namespace daridu
