/*
 * Carries out the system actions that addActions registers, each answering with a map or an error
 * result. The constructor copies the platform's shared services; info, screenshot and launchApp
 * call straight into host facts, screen capture and the launcher. Clipboard reads and writes go
 * through the script runner when the script engine is available, and through the platform
 * clipboard service otherwise. keepAwake holds a spawned keep-awake tool process under a mutex, so
 * at most one is held at a time.
 */
#include "actions/automation/SystemBridge.hpp"

#include "actions/ToolSpawn.hpp"

namespace daridu {
namespace {

// That is 1024 cubed, so sizes are in binary gigabytes: 2147483648 free bytes reports 2.0.
constexpr double kBytesPerGigabyte = 1073741824.0;

constexpr std::string_view kClipboardReadScript =
    "tell application \"System Events\"\n"
    "    set clipContent to the clipboard\n"
    "    return clipContent\n"
    "end tell";
// These are the fallback messages, given to the script runner and used when the clipboard service
// fails or reports no description.
constexpr std::string_view kClipboardReadFailed = "Clipboard read failed";
constexpr std::string_view kClipboardWriteFailed = "Clipboard write failed";

// A platform error's message, or the action's own when the platform gave none.
std::string messageOr(const Error& error, std::string_view fallback) {
    return error.description.empty() ? std::string(fallback) : error.description;
}

}  // namespace

SystemBridge::SystemBridge(const Platform& platform, std::shared_ptr<ScriptRunner> scripts)
    : tools_(platform.tools),
      scripts_(std::move(scripts)),
      scriptEngine_(platform.scriptEngine),
      screen_(platform.screenCapture),
      host_(platform.hostFacts),
      launcher_(platform.appLauncher),
      clipboard_(platform.clipboard) {}

ActionResult SystemBridge::info(const ActionParams&) {
    DynamicMap info;
    // Battery fields appear only when a power source exists. The percentage is set only when the
    // capacity is an integer. Charging is true only for the state string "AC Power", and false
    // when the key is missing.
    if (auto power = host_->firstPowerSource()) {
        if (const auto* capacity = power->find("Current Capacity");
            capacity && capacity->isInteger())
            info.set("battery_percent", *capacity);
        const auto* state = power->find("Power Source State");
        info.set("battery_charging",
                 state && state->asString() && *state->asString() == "AC Power");
    }
    if (auto volume = host_->homeVolume()) {
        // A missing byte count reports 0 rather than leaving the field out.
        info.set("disk_free_gb",
                 static_cast<double>(volume->freeBytes.value_or(0)) / kBytesPerGigabyte);
        info.set("disk_total_gb",
                 static_cast<double>(volume->totalBytes.value_or(0)) / kBytesPerGigabyte);
    }
    // The localized host name is used when known, else the network host name.
    info.set("hostname", host_->localizedHostName().value_or(host_->networkHostName()));
    info.set("username", host_->userName());
    info.set("os_version", host_->osVersion());
    // Seconds become fractional hours, so 5400 seconds gives 1.5.
    info.set("uptime_hours", host_->uptimeSeconds() / 3600.0);
    return info;
}

ActionResult SystemBridge::screenshot(const ActionParams&) {
    auto image = screen_->captureDesktop();
    if (!image) return errorResult(std::string(screenshot::kCaptureFailed));
    return screenshot::answer(*image, screen_->mainScreen(), encodeJpeg_);
}

ActionResult SystemBridge::launchApp(const ActionParams& params) {
    const std::string* app = params.string("app");
    if (!app) return errorResult("app name required");
    // A failed call reports the platform's description, while a nonzero status counts as an
    // unknown application.
    auto status = launcher_->launchApplication(*app);
    if (!status) return errorResult("Failed to launch: " + status.error().description);
    if (*status != 0) return errorResult("Could not find app: " + *app);
    return DynamicMap{{"status", "launched"}, {"app", *app}};
}

bool SystemBridge::clipboardByScript() const {
    return scriptEngine_->isAvailable();
}

ActionResult SystemBridge::clipboardRead(const ActionParams&) {
    if (clipboardByScript()) {
        // The failure text is passed along, so a script error comes back with that message.
        auto text =
            scripts_->runAppleScriptText(std::string(kClipboardReadScript), kClipboardReadFailed);
        if (!text) return errorResult(text.error().description);
        return DynamicMap{{"content", std::move(*text)}};
    }
    // Without a script engine or a clipboard service, both actions fail with their fallback
    // message.
    if (!clipboard_->isAvailable()) return errorResult(std::string(kClipboardReadFailed));
    auto text = clipboard_->readText();
    if (!text) return errorResult(messageOr(text.error(), kClipboardReadFailed));
    return DynamicMap{{"content", std::move(*text)}};
}

ActionResult SystemBridge::clipboardWrite(const ActionParams& params) {
    const std::string* text = params.string("text");
    if (!text) return errorResult("text required");
    if (clipboardByScript()) {
        // The text is escaped to sit inside the double-quoted AppleScript string literal.
        auto done = scripts_->runAppleScriptText(
            "set the clipboard to \"" + escapeAppleScriptString(*text) + "\"",
            kClipboardWriteFailed);
        if (!done) return errorResult(done.error().description);
        return DynamicMap{{"status", "written"}};
    }
    if (!clipboard_->isAvailable()) return errorResult(std::string(kClipboardWriteFailed));
    if (auto written = clipboard_->writeText(*text); !written)
        return errorResult(messageOr(written.error(), kClipboardWriteFailed));
    return DynamicMap{{"status", "written"}};
}

ActionResult SystemBridge::keepAwake(const ActionParams& params) {
    std::lock_guard lock(keepAwakeLock_);
    // Only an explicit false lets the computer sleep; a missing or true enable keeps it awake.
    if (params.boolean("enable") == false) {
        // The handle is dropped even when no process is held, so the next enable starts a fresh
        // one.
        if (caffeinateProcess_) caffeinateProcess_->terminate();
        caffeinateProcess_.reset();
        return DynamicMap{{"status", "normal"}, {"message", "Computer can sleep normally"}};
    }
    // Holding a handle means awake, whether or not that process still runs.
    if (caffeinateProcess_) return DynamicMap{{"status", "already_awake"}};
    // Waited for the lock past the time its answer was due: nothing is started that nobody
    // asked for any more.
    if (params.stopToken().stop_requested()) return errorResult("Keep-awake request withdrawn");

    auto options = toolSpawnOptions(tools_.keepAwake);
    // The tool's output and errors are discarded, since nothing reads from it.
    options.stdoutMode = Stdio::Null;
    options.stderrMode = Stdio::Null;
    auto started = ChildProcess::spawn(options);
    if (!started) return errorResult("Failed to start caffeinate: " + started.error().description);
    // Keeping the handle makes later calls answer already_awake and lets a disable terminate it.
    caffeinateProcess_.emplace(std::move(*started));
    return DynamicMap{{"status", "awake"},
                      {"message", "Computer will stay awake while Daridu is running"}};
}

void SystemBridge::addActions(ActionRegistry& registry, std::shared_ptr<SystemBridge> self) {
    // Every action is bound to the same shared instance, so all calls share one keep-awake process
    // and lock.
    registry.add(ActionId::SystemInfo, &SystemBridge::info, self);
    registry.add(ActionId::SystemScreenshot, &SystemBridge::screenshot, self);
    registry.add(ActionId::SystemLaunchApp, &SystemBridge::launchApp, self);
    registry.add(ActionId::SystemClipboardRead, &SystemBridge::clipboardRead, self);
    registry.add(ActionId::SystemClipboardWrite, &SystemBridge::clipboardWrite, self);
    registry.add(ActionId::SystemKeepAwake, &SystemBridge::keepAwake, self);
}

}  // namespace daridu
