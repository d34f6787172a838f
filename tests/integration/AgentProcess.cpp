/*
 * Starts the built agent as a child process, with an environment taken from the folders and then
 * edited by the caller's changes. runAgentCommand runs it to completion and returns the captured
 * output. RunningAgent keeps it alive and reads its standard output line by line on the caller's
 * io_context, so lines_ grows only while that loop runs. The pending read holds its own shared
 * pointers to the buffer and the alive flag, so a completion after destruction touches nothing of
 * this object.
 */
#include "AgentProcess.hpp"

#include <sys/stat.h>

#include <boost/asio/read_until.hpp>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace daridu::testing {
namespace {

// Each change first drops any entry with the same name, then either adds the new entry or records
// the name for removal. For example, "TMPDIR=/x" replaces "TMPDIR=/old", while a bare
// "XDG_RUNTIME_DIR" drops the entry and unsets it in the child.
void applyChanges(SpawnOptions& options, const EnvironmentChanges& changes) {
    for (const auto& change : changes) {
        const auto name = change.substr(0, change.find('='));
        // Matching on name plus "=" keeps "HOME" from removing "HOMEDIR=...".
        std::erase_if(options.setEnvironment,
                      [&](const std::string& entry) { return entry.starts_with(name + "="); });
        if (change.find('=') == std::string::npos)
            options.unsetEnvironment.push_back(name);
        else
            options.setEnvironment.push_back(change);
    }
}

}  // namespace

CapturedRun runAgentCommand(const AgentFolders& folders, std::vector<std::string> args,
                            const EnvironmentChanges& changes) {
    SpawnOptions options;
    options.path = DARIDU_AGENT_PATH;
    options.args = std::move(args);
    options.setEnvironment = folders.environment("");
    applyChanges(options, changes);
    CaptureOptions capture;
    capture.timeout = std::chrono::seconds(60);
    auto run = runCaptured(options, capture);
    // Only a failure to run or capture becomes an exception; a nonzero exit comes back in the
    // result.
    if (!run) throw std::runtime_error(run.error().description);
    return std::move(*run);
}

RunningAgent::RunningAgent(boost::asio::io_context& loop, const AgentFolders& folders,
                           std::vector<std::string> args, const std::string& devTimings,
                           const EnvironmentChanges& changes) {
    SpawnOptions options;
    options.path = DARIDU_AGENT_PATH;
    options.args = std::move(args);
    options.setEnvironment = folders.environment(devTimings);
    applyChanges(options, changes);
    options.stderrMode = Stdio::Inherit;
    auto spawned = ChildProcess::spawn(options);
    if (!spawned) throw std::runtime_error(spawned.error().description);
    child_.emplace(std::move(*spawned));
    // The pipe's descriptor is released, so from here on the stream_descriptor owns it and closes
    // it.
    output_ = std::make_unique<boost::asio::posix::stream_descriptor>(
        loop, child_->stdoutPipe().release());
    // This starts the read chain, but lines arrive only when the caller runs the loop.
    readMore();
}

RunningAgent::~RunningAgent() {
    *alive_ = false;
    // This gives a still-running child up to 10 seconds; stop() may already have ended it.
    if (child_ && child_->running()) child_->terminate(std::chrono::seconds(10));
}

void RunningAgent::readMore() {
    boost::asio::async_read_until(
        *output_, *buffer_, '\n',
        [this, alive = alive_, buffer = buffer_](boost::system::error_code ec, std::size_t n) {
            // The flag is checked before anything reaches this. An error, such as end of file when
            // the child exits or a cancelled read, ends the chain.
            if (!*alive || ec) return;
            std::string line(
                boost::asio::buffers_begin(buffer->data()),
                boost::asio::buffers_begin(buffer->data()) + static_cast<std::ptrdiff_t>(n) - 1);
            buffer->consume(n);
            lines_.push_back(std::move(line));
            readMore();
        });
}

std::optional<std::string> RunningAgent::lineAfter(std::string_view prefix) const {
    for (const auto& line : lines_)
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return std::nullopt;
}

ExitStatus RunningAgent::stop() {
    return child_->terminate(std::chrono::seconds(20));
}

}  // namespace daridu::testing
