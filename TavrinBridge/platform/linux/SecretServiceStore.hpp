#pragma once
// The credential in the desktop's Secret Service (GNOME Keyring, KWallet...), falling back to
// a private file when no Secret Service answers.

#include <memory>
#include <string>

#include "platform/CredentialStore.hpp"
#include "platform/linux/CredentialFile.hpp"

namespace daridu {

class SecretServiceStore final : public CredentialStore {
  public:
    explicit SecretServiceStore(std::string fallbackPath = CredentialFile::defaultPath());

    std::optional<std::string> read() override;
    void write(const std::string& secret) override;
    void remove() override;

    // False once the Secret Service failed and the file is in use.
    bool usingSecretService() const { return !fallback_; }

  private:
    void switchToFile(const std::string& why);

    CredentialFile file_;
    bool fallback_ = false;
    // What the service is known to hold, so that saving the same state again costs no D-Bus
    // round trip: the credential last written or read, or known to be absent.
    std::optional<std::string> lastWritten_;
    bool knownAbsent_ = false;
};

}  // namespace daridu
