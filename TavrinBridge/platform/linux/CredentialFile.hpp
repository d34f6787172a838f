#pragma once
// The credential in a private file (mode 0600 in a 0700 folder), for machines without a
// Secret Service. Its calls block; the secure store makes them on its own thread.

#include <optional>
#include <string>

namespace daridu {

class CredentialFile {
  public:
    explicit CredentialFile(std::string path) : path_(std::move(path)) {}

    std::optional<std::string> read();
    void write(const std::string& secret);
    void remove();

    const std::string& path() const { return path_; }
    static std::string defaultPath();  // $XDG_DATA_HOME/tavrin-daridu/bridgeToken

  private:
    std::string path_;
};

}  // namespace daridu
