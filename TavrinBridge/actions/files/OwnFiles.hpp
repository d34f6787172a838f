#pragma once
// The agent's own files (its settings, credential, lock, control socket folder and start-at-login
// entry) are the person's guards, not the service's: the file actions never change them, nor
// anything holding them, and never look inside them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daridu {

class OwnFiles {
  public:
    enum class Use {
        Read,    // a refusal for the paths themselves and what lies inside them
        Change,  // also for every folder that holds one of them
    };

    // The paths as the platform lists them; their links are resolved here, as the rule resolves
    // every path it tests.
    explicit OwnFiles(const std::vector<std::string>& paths);

    // The refusal for `resolved` (a path the rule resolved), or nothing.
    std::optional<std::string> refusal(std::string_view resolved, Use use) const;

  private:
    std::vector<std::string> paths_;
};

}  // namespace daridu
