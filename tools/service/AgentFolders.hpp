#pragma once
// Throwaway user folders (home, settings, data, runtime) for one daridu-agent child process,
// so that it never touches the real ones; removed afterwards.

#include <string>
#include <vector>

namespace daridu::service {

class AgentFolders {
  public:
    AgentFolders();
    ~AgentFolders();
    AgentFolders(const AgentFolders&) = delete;
    AgentFolders& operator=(const AgentFolders&) = delete;

    // The environment that points the agent at these folders, with the credential kept in
    // its file (no Secret Service) and the given developer timings.
    std::vector<std::string> environment(const std::string& devTimings) const;
    // The agent's home folder (HOME).
    std::string homeFolder() const;
    std::string settingsFile() const;
    std::string credentialFile() const;
    void writeSettings(const std::string& json) const;
    void writeCredential(const std::string& token) const;

  private:
    std::string root_;
};

}  // namespace daridu::service
