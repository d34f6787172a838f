#pragma once
// The built daridu-agent run as a child process in a private set of user folders (home,
// settings, data, runtime), its standard output read line by line on the test's loop.

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/streambuf.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/ChildProcess.hpp"
#include "tools/service/AgentFolders.hpp"

namespace daridu::testing {

using service::AgentFolders;

// Changes to the folders' environment: "NAME=value" sets or replaces, a bare "NAME" removes.
using EnvironmentChanges = std::vector<std::string>;

// Runs daridu-agent with the arguments to completion (stdin empty).
CapturedRun runAgentCommand(const AgentFolders& folders, std::vector<std::string> args,
                            const EnvironmentChanges& changes = {});

class RunningAgent {
  public:
    RunningAgent(boost::asio::io_context& loop, const AgentFolders& folders,
                 std::vector<std::string> args, const std::string& devTimings,
                 const EnvironmentChanges& changes = {});
    ~RunningAgent();

    pid_t pid() const { return child_->pid(); }
    // Whether the agent has not ended (not even by an abort).
    bool running() { return !child_->tryWait().has_value(); }
    const std::vector<std::string>& lines() const { return lines_; }
    // The text after the first output line starting with `prefix`, if one was written.
    std::optional<std::string> lineAfter(std::string_view prefix) const;
    // SIGTERM, then how it ended.
    ExitStatus stop();

  private:
    void readMore();

    std::optional<ChildProcess> child_;
    std::unique_ptr<boost::asio::posix::stream_descriptor> output_;
    // Shared with the pending read, which may complete (cancelled) after this object is gone.
    std::shared_ptr<boost::asio::streambuf> buffer_ = std::make_shared<boost::asio::streambuf>();
    std::vector<std::string> lines_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daridu::testing
