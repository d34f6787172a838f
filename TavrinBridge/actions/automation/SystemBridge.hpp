#pragma once
// System tasks: a summary of the computer, a screenshot sized for the assistant, launching an
// application by name, the clipboard as text, and keeping the computer awake.

#include <memory>
#include <mutex>
#include <optional>

#include "actions/automation/ScreenshotPipeline.hpp"
#include "actions/automation/ScriptRunner.hpp"
#include "core/ActionRegistry.hpp"
#include "platform/Platform.hpp"
#include "platform/posix/ChildProcess.hpp"

namespace daridu {

class SystemBridge {
  public:
    // Uses the platform's host facts, screen, launcher and clipboard, its tool table for
    // keep-awake, and `scripts` for the clipboard where the platform has a script engine.
    SystemBridge(const Platform& platform, std::shared_ptr<ScriptRunner> scripts);
    // A keep-awake process still held is ended with the agent.
    ~SystemBridge() = default;

    // Battery, home volume, host and user names, system version and uptime.
    ActionResult info(const ActionParams& params);
    // The whole desktop as JPEG in Base64, the longer side at most 1920 pixels.
    ActionResult screenshot(const ActionParams& params);
    // {"app": name}: opens the application the system knows by that name.
    ActionResult launchApp(const ActionParams& params);
    ActionResult clipboardRead(const ActionParams& params);
    // {"text": text}: replaces the clipboard's content with the text.
    ActionResult clipboardWrite(const ActionParams& params);
    // {"enable": false} lets the computer sleep; anything else keeps it awake.
    ActionResult keepAwake(const ActionParams& params);

    static void addActions(ActionRegistry& registry, std::shared_ptr<SystemBridge> self);

    // Replaces the JPEG encoder of the screenshot (tests use encoders of a chosen size).
    void setJpegEncoder(screenshot::JpegEncoder encoder) { encodeJpeg_ = std::move(encoder); }

  private:
    // True where the clipboard is reached through the script engine; elsewhere through the
    // platform's clipboard service.
    bool clipboardByScript() const;

    ToolTable tools_;
    std::shared_ptr<ScriptRunner> scripts_;
    std::shared_ptr<ScriptEngine> scriptEngine_;
    std::shared_ptr<ScreenCapture> screen_;
    std::shared_ptr<HostFacts> host_;
    std::shared_ptr<AppLauncher> launcher_;
    std::shared_ptr<Clipboard> clipboard_;
    screenshot::JpegEncoder encodeJpeg_ = screenshot::encodeJpeg;

    std::mutex keepAwakeLock_;  // one keep-awake call at a time
    std::optional<ChildProcess> caffeinateProcess_;
};

}  // namespace daridu
