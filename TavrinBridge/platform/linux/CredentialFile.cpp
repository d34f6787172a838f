#include "platform/linux/CredentialFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/AtomicFile.hpp"

namespace daridu {

std::string CredentialFile::defaultPath() {
    return xdg::dataHome() + "/" + xdg::kAppFolder + "/bridgeToken";
}

std::optional<std::string> CredentialFile::read() {
    return readWholeFile(path_);
}

void CredentialFile::write(const std::string& secret) {
    if (read() == secret) return;
    const auto folder = path_.substr(0, path_.rfind('/'));
    makeDirectories(folder, 0700);
    ::chmod(folder.c_str(), 0700);
    writeFileAtomically(path_, secret, 0600);
}

void CredentialFile::remove() {
    ::unlink(path_.c_str());
}

}  // namespace daridu
