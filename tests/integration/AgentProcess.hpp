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

namespace daridu::testing {

// Folders for one agent, removed afterwards.
class AgentFolders {
  public:
    AgentFolders();
    ~AgentFolders();
    AgentFolders(const AgentFolders&) = delete;
    AgentFolders& operator=(const AgentFolders&) = delete;

    // The environment that points the agent at these folders, with the credential kept in
    // its file (no Secret Service) and the given developer timings.
    std::vector<std::string> environment(const std::string& devTimings) const;
    std::string settingsFile() const;
    std::string credentialFile() const;
    void writeSettings(const std::string& json) const;
    void writeCredential(const std::string& token) const;

  private:
    std::string root_;
};

// Runs daridu-agent with the arguments to completion (stdin empty).
CapturedRun runAgentCommand(const AgentFolders& folders, std::vector<std::string> args);

class RunningAgent {
  public:
    RunningAgent(boost::asio::io_context& loop, const AgentFolders& folders,
                 std::vector<std::string> args, const std::string& devTimings);
    ~RunningAgent();

    const std::vector<std::string>& lines() const { return lines_; }
    // The text after the first output line starting with `prefix`, if one was written.
    std::optional<std::string> lineAfter(std::string_view prefix) const;
    // SIGTERM, then how it ended.
    ExitStatus stop();

  private:
    void readMore();

    std::optional<ChildProcess> child_;
    std::unique_ptr<boost::asio::posix::stream_descriptor> output_;
    boost::asio::streambuf buffer_;
    std::vector<std::string> lines_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daridu::testing
