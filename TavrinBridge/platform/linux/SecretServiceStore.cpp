#include "platform/linux/SecretServiceStore.hpp"

#include "base/Log.hpp"
#include "platform/posix/ChildProcess.hpp"

namespace daridu {
namespace {

// The item's attributes. The schema attribute is the one the store's earlier versions wrote,
// so that one item serves them all and a store replaces it instead of adding a second one.
const std::vector<std::string> kSchema = {"xdg:schema", "ai.tavrin.daridu.Credential"};
const std::vector<std::string> kItem = {"application", "tavrin-daridu", "item", "bridgeToken"};
constexpr const char* kLabel = "--label=Tavrin Daridu credential";

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// "30 s", "250 ms".
std::string spoken(std::chrono::milliseconds time) {
    if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

}  // namespace

struct SecretServiceStore::ToolAnswer {
    enum class Kind {
        Done,     // the call did what it was asked; `out` holds what it printed
        Nothing,  // no such item (lookup) or nothing to delete (clear)
        Failed,   // no Secret Service answered; `why` says what happened
    };
    Kind kind = Kind::Failed;
    std::string out;
    std::string why;
};

SecretServiceStore::SecretServiceStore(Options options)
    : options_(std::move(options)), file_(options_.fallbackFile), thread_(options_.exitGrace) {}

// The thread is the last member, so it is joined before anything its jobs use goes away.
SecretServiceStore::~SecretServiceStore() = default;

void SecretServiceStore::read(ReadDone done) {
    thread_.post([this, done = std::move(done)](std::stop_token stop) { done(readNow(stop)); });
}

void SecretServiceStore::write(const std::string& secret) {
    thread_.post([this, secret](std::stop_token stop) { writeNow(secret, stop); }, true);
}

void SecretServiceStore::remove() {
    thread_.post([this](std::stop_token stop) { removeNow(stop); }, true);
}

void SecretServiceStore::switchToFile(const std::string& why) {
    fallback_ = true;
    logLine("Secret Service unavailable (" + why + "); keeping the credential in " + file_.path());
}

std::optional<std::string> SecretServiceStore::readNow(std::stop_token stop) {
    if (fallback_) return file_.read();
    // The file holds a credential only when the service did not answer at the time it was
    // saved, so it is newer than anything in the service: it moves into the service now.
    if (auto fromFile = file_.read()) {
        writeNow(*fromFile, stop);
        return fromFile;
    }
    const auto answer = runTool(joined({"lookup"}, kItem), std::nullopt, stop);
    switch (answer.kind) {
        case ToolAnswer::Kind::Failed:
            switchToFile(answer.why);
            return file_.read();
        case ToolAnswer::Kind::Done:
            lastWritten_ = answer.out;
            knownAbsent_ = false;
            return answer.out;
        case ToolAnswer::Kind::Nothing:
            break;
    }
    knownAbsent_ = true;
    return std::nullopt;
}

void SecretServiceStore::writeNow(const std::string& secret, std::stop_token stop) {
    if (fallback_) return file_.write(secret);
    if (lastWritten_ == secret) return;
    const auto answer = runTool(joined(joined({"store", kLabel}, kSchema), kItem), secret, stop);
    if (answer.kind == ToolAnswer::Kind::Failed) {
        switchToFile(answer.why);
        file_.write(secret);
        return;
    }
    lastWritten_ = secret;
    knownAbsent_ = false;
    // The service holds it now: no copy stays on disk.
    file_.remove();
}

void SecretServiceStore::removeNow(std::stop_token stop) {
    lastWritten_.reset();
    if (!fallback_ && !knownAbsent_) {
        const auto answer = runTool(joined({"clear"}, kItem), std::nullopt, stop);
        if (answer.kind == ToolAnswer::Kind::Failed)
            switchToFile(answer.why);
        else
            knownAbsent_ = true;
    }
    file_.remove();
}

SecretServiceStore::ToolAnswer SecretServiceStore::runTool(std::vector<std::string> args,
                                                           std::optional<std::string> input,
                                                           std::stop_token stop) {
    using Kind = ToolAnswer::Kind;
    if (options_.tool.path.empty()) return {Kind::Failed, {}, "secret-tool is not installed"};
    if (stop.stop_requested()) return {Kind::Failed, {}, "the agent is ending"};

    SpawnOptions spawn;
    spawn.path = options_.tool.path;
    spawn.args = joined(options_.tool.args, args);
    // Without a session bus the D-Bus library would start one of its own for an X display, and
    // that is where a call used to hang for good: the tool only ever uses the session's bus.
    spawn.unsetEnvironment = {"DISPLAY"};
    CaptureOptions capture;
    capture.timeout = options_.timeLimit;
    capture.captureLimit = 1024 * 1024;
    capture.terminateGrace = std::chrono::milliseconds(200);
    capture.stop = stop;
    capture.input = std::move(input);

    auto ran = runCaptured(std::move(spawn), capture);
    if (!ran) return {Kind::Failed, {}, "secret-tool: " + ran.error().description};
    auto& run = *ran;
    if (run.stopped) return {Kind::Failed, {}, "the agent is ending"};
    if (run.timedOut) return {Kind::Failed, {}, "no answer within " + spoken(options_.timeLimit)};
    if (run.status.exited && run.status.code == 0) return {Kind::Done, std::move(run.out), {}};
    // The tool says nothing and exits with 1 when there is no such item (or none to delete);
    // every failure to reach the service comes with its reason.
    const std::string why = firstLine(run.err);
    if (run.status.exited && run.status.code == 1 && why.empty()) return {Kind::Nothing, {}, {}};
    if (!why.empty()) return {Kind::Failed, {}, why};
    return {Kind::Failed,
            {},
            run.status.exited ? "secret-tool exited with " + std::to_string(run.status.code)
                              : "secret-tool ended by signal " + std::to_string(run.status.signal)};
}

}  // namespace daridu
