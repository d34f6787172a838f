#pragma once
// The agents this development service has paired, kept across its restarts: for each one the
// user id it was given and a SHA-256 digest of its credential (never the credential itself),
// in one JSON file written atomically, mode 0600 in a 0700 folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daridu::devservice {

class PairedAgents {
  public:
    struct Agent {
        std::string userId;
        std::string credentialSha256;  // lower-case hex
        std::string pairedAt;          // ISO 8601, UTC
    };
    struct Pairing {
        std::string userId;
        std::string credential;  // handed to the agent once, then only its digest is kept
    };

    // Reads `folder`/agents.json if it exists. A file that does not read is left alone (and
    // replaced at the next save); loadProblem() says why.
    explicit PairedAgents(std::string folder);

    // $XDG_DATA_HOME/tavrin-daridu-devservice (default ~/.local/share/...).
    static std::string defaultFolder();
    const std::string& folder() const { return folder_; }
    std::string file() const { return folder_ + "/agents.json"; }
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }

    // A fresh random credential and user id, remembered and saved; nothing when saving failed
    // (`problem` says why), so that no agent holds a credential this service would forget.
    std::optional<Pairing> pairNew(std::string& problem);
    // The user id of the agent holding this credential, if it is known.
    std::optional<std::string> userFor(std::string_view credential) const;
    // Forgets the agent holding this credential and saves; false when it was not known.
    bool forget(std::string_view credential);

    const std::vector<Agent>& agents() const { return agents_; }

    static std::string sha256Hex(std::string_view text);

  private:
    std::optional<std::string> save() const;

    std::string folder_;
    std::vector<Agent> agents_;
    std::optional<std::string> loadProblem_;
};

}  // namespace daridu::devservice
