#pragma once
// The credential in a private file (mode 0600 in a 0700 folder), for machines without a
// Secret Service.

#include <string>

#include "platform/CredentialStore.hpp"

namespace daridu {

class CredentialFile final : public CredentialStore {
  public:
    explicit CredentialFile(std::string path) : path_(std::move(path)) {}

    std::optional<std::string> read() override;
    void write(const std::string& secret) override;
    void remove() override;

    const std::string& path() const { return path_; }
    static std::string defaultPath();  // $XDG_DATA_HOME/tavrin-daridu/bridgeToken

  private:
    std::string path_;
};

}  // namespace daridu
