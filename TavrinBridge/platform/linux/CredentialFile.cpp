/*
 * Keeps the credential as the whole contents of one file, which write replaces atomically and
 * remove unlinks.
 */
#include "platform/linux/CredentialFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {

std::string CredentialFile::defaultPath() {
    return xdg::dataHome() + "/" + xdg::kAppFolder + "/bridgeToken";
}

std::optional<std::string> CredentialFile::read() {
    auto text = readWholeFile(path_);
    if (!text) return std::nullopt;
    return std::move(*text);
}

void CredentialFile::write(const std::string& secret) {
    // Writing the secret that is already stored touches nothing.
    if (read() == secret) return;
    const auto folder = path_.substr(0, path_.rfind('/'));
    if (!makeFolders(folder, 0700)) return;
    ::chmod(folder.c_str(), 0700);
    [[maybe_unused]] const auto written = writeAtomically(path_, secret, 0600);
}

void CredentialFile::remove() {
    ::unlink(path_.c_str());
}

}  // namespace daridu
