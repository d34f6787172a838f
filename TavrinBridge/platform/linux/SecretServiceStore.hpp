#pragma once
// The credential in the desktop's Secret Service (GNOME Keyring, KWallet...), falling back to a
// private file when no Secret Service answers.
//
// The service is reached through its command-line client, secret-tool, as a child process: the
// secret travels on the child's standard input (never in its arguments or environment), each
// call has a time limit and is ended when the agent ends, and the agent itself loads no D-Bus
// or GLib code. Every call runs on the store's own thread, so a service that never answers (a
// bus nobody serves, an unlock prompt nobody answers) costs that thread a time limit and never
// holds up the main loop.

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/CredentialStore.hpp"
#include "platform/ServiceThread.hpp"
#include "platform/ToolTable.hpp"
#include "platform/linux/CredentialFile.hpp"

namespace daridu {

class SecretServiceStore final : public CredentialStore {
  public:
    struct Options {
        ToolCommand tool;          // secret-tool; an empty path when it is not installed
        std::string fallbackFile;  // the private file used when no Secret Service answers
        // One call of the tool: past it the service counts as not answering.
        std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
        // At destruction: how long calls still queued (a save at exit) may take before the
        // store stops waiting for the service and uses the file.
        std::chrono::milliseconds exitGrace = std::chrono::seconds(2);
    };

    explicit SecretServiceStore(Options options);
    ~SecretServiceStore() override;

    void read(ReadDone done) override;
    void write(const std::string& secret) override;
    void remove() override;

    // False once the Secret Service failed and the file is in use.
    bool usingSecretService() const { return !fallback_; }

  private:
    struct ToolAnswer;

    // On the store's thread.
    std::optional<std::string> readNow(std::stop_token stop);
    void writeNow(const std::string& secret, std::stop_token stop);
    void removeNow(std::stop_token stop);
    ToolAnswer runTool(std::vector<std::string> args, std::optional<std::string> input,
                       std::stop_token stop);
    void switchToFile(const std::string& why);

    const Options options_;
    CredentialFile file_;
    std::atomic<bool> fallback_ = false;
    // What the service is known to hold, so that saving the same state again costs no call:
    // the credential last written or read, or known to be absent.
    std::optional<std::string> lastWritten_;
    bool knownAbsent_ = false;
    // Last member: its destruction finishes the queued calls while everything above exists.
    ServiceThread thread_;
};

}  // namespace daridu
