#include "actions/automation/ScriptRunner.hpp"

#include <condition_variable>
#include <mutex>

#include "base/Json.hpp"
#include "base/Log.hpp"

namespace daridu {
namespace {

constexpr std::string_view kErrorMessageKey = "NSAppleScriptErrorMessage";

// One timed run: whichever of the worker and the caller's time limit comes first sets
// `finished`; the other then leaves the outcome alone. Shared by both until both are done.
template <class T>
struct CompletionGuard {
    std::mutex lock;
    std::condition_variable_any done;
    bool finished = false;
    std::optional<T> outcome;
    // The script's work (with its source text), dropped when the caller gives up, so a job left
    // waiting behind stuck workers holds no more than the guard.
    std::function<T(std::stop_token)> work;
};

// A record keyword as four characters, the most significant byte first; bytes beyond ASCII
// are read as Latin-1 so that the key stays valid text.
std::string keywordText(FourCharCode keyword) {
    std::string key;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((keyword >> shift) & 0xff);
        if (byte < 0x80) {
            key.push_back(static_cast<char>(byte));
        } else {
            key.push_back(static_cast<char>(0xc0 | (byte >> 6)));
            key.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return key;
}

std::optional<DynamicValue> convert(const AppleEventDescriptor& d) {
    namespace type = descriptor_type;
    switch (d.type) {
        case type::kTrue:
            return DynamicValue(true);
        case type::kFalse:
            return DynamicValue(false);
        case type::kInteger:
        case type::kInteger64:
            return DynamicValue(static_cast<std::int64_t>(d.int32Value));
        case type::kList: {
            DynamicArray array;
            array.reserve(d.items.size());
            for (const auto& item : d.items)
                if (auto value = convert(item.descriptor)) array.push_back(std::move(*value));
            return DynamicValue(std::move(array));
        }
        case type::kRecord: {
            DynamicMap map;
            for (const auto& item : d.items)
                if (auto value = convert(item.descriptor))
                    map.set(keywordText(item.keyword), std::move(*value));
            return DynamicValue(std::move(map));
        }
        default:
            if (d.stringValue) return DynamicValue(*d.stringValue);
            return std::nullopt;
    }
}

std::string describe(const DynamicMap& errorInfo) {
    return encodeJson(DynamicValue(errorInfo)).value_or("{}");
}

// What a run for text gives: the result's text, or the failure message.
Result<std::string> textOf(const ScriptExecution& execution, std::string_view fallback) {
    if (execution.error) {
        const auto* message = execution.error->find(kErrorMessageKey);
        if (message && message->asString()) return Error{*message->asString()};
        return Error{std::string(fallback)};
    }
    if (execution.result && execution.result->stringValue) return *execution.result->stringValue;
    return std::string();
}

std::string timedOutLine(Timings::Duration limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return "AppleScript timed out after " + std::to_string(seconds) + "s";
}

}  // namespace

ScriptRunner::ScriptRunner(std::shared_ptr<ScriptEngine> engine, Timings timings,
                           std::stop_token stop, std::size_t maxWorkers)
    : engine_(std::move(engine)),
      timings_(timings),
      agentStop_(std::move(stop), [this] { stop_.request_stop(); }),
      workers_(WorkerPool::Options{.maxThreads = maxWorkers}) {}

ScriptRunner::~ScriptRunner() {
    stop_.request_stop();
}

template <class T>
std::optional<T> ScriptRunner::runOnWorker(std::function<T(std::stop_token)> work,
                                           Timings::Duration limit) {
    auto guard = std::make_shared<CompletionGuard<T>>();
    guard->work = std::move(work);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto queued = workers_.submit([guard, stop = stop_.get_token()] {
        std::function<T(std::stop_token)> run;
        {
            // The caller gave up before a worker was free: the script never starts.
            std::lock_guard lock(guard->lock);
            if (guard->finished) return;
            run = std::move(guard->work);
        }
        T outcome = run(stop);
        {
            std::lock_guard lock(guard->lock);
            if (guard->finished) return;  // too late: the caller has its answer
            guard->finished = true;
            guard->outcome.emplace(std::move(outcome));
        }
        guard->done.notify_all();
    });
    if (!queued) {
        logLine("AppleScript could not start: " + queued.error().description);
        return std::nullopt;
    }

    std::unique_lock lock(guard->lock);
    guard->done.wait_until(lock, stop_.get_token(), deadline, [&] { return guard->finished; });
    if (guard->finished) return std::move(guard->outcome);
    guard->finished = true;
    guard->work = {};
    if (!stop_.stop_requested()) logLine(timedOutLine(limit));
    return std::nullopt;
}

std::optional<DynamicValue> ScriptRunner::runAppleScript(const std::string& source,
                                                         std::stop_token stop) {
    const std::unique_ptr<Script> script = engine_->create(source);
    if (!script) return std::nullopt;
    ScriptExecution execution = script->execute(stop);
    if (execution.error) {
        logLine("AppleScript error: " + describe(*execution.error));
        return std::nullopt;
    }
    return parseAppleScriptResult(execution.result);
}

std::optional<DynamicValue> ScriptRunner::runAppleScriptAsync(const std::string& source,
                                                              Timings::Duration timeout) {
    auto outcome = runOnWorker<std::optional<DynamicValue>>(
        [this, source](std::stop_token stop) { return runAppleScript(source, stop); }, timeout);
    return outcome ? std::move(*outcome) : std::nullopt;
}

Result<std::string> ScriptRunner::runAppleScriptText(const std::string& source,
                                                     std::string_view fallbackMessage) {
    std::shared_ptr<Script> script = engine_->create(source);
    if (!script) return Error{"Failed to create AppleScript"};
    auto outcome = runOnWorker<Result<std::string>>(
        [script, fallback = std::string(fallbackMessage)](std::stop_token stop) {
            return textOf(script->execute(stop), fallback);
        },
        timings_.appleScriptTextTimeout);
    if (!outcome) return Error{std::string(fallbackMessage)};
    return std::move(*outcome);
}

std::optional<DynamicValue> parseAppleScriptResult(const std::optional<AppleEventDescriptor>& d) {
    if (!d) return std::nullopt;
    return convert(*d);
}

std::string escapeAppleScriptString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace daridu
