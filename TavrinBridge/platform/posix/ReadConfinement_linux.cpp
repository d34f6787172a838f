// Linux: Landlock (kernel 5.13 and later, where the kernel enables it). The rule set is applied to
// one short-lived thread only; the children it starts inherit it, the agent does not.

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/posix/ReadConfinement.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {
namespace {

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// Every right of the first Landlock version but running programs: reading and every kind of
// change. What no rule grants is refused.
constexpr std::uint64_t kHandled =
    kRead | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
    LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
    LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
    LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;

// What a program needs to start: its loader, libraries and their cache, locale data.
constexpr const char* kSystemFolders[] = {"/usr", "/lib", "/lib64", "/lib32", "/bin", "/sbin"};
constexpr const char* kSystemFiles[] = {"/etc/ld.so.cache", "/etc/ld.so.preload", "/etc/localtime"};

bool addRule(int ruleset, int fd, std::uint64_t access) {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = access;
    rule.parent_fd = fd;
    return ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

// A rule for `path` where it exists; a file can only be granted file rights.
bool addPathRule(int ruleset, const std::string& path, std::uint64_t access) {
    UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd.valid()) return true;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) access &= ~LANDLOCK_ACCESS_FS_READ_DIR;
    return addRule(ruleset, fd.get(), access);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Confines the calling thread (and what it starts from now on). False when the system cannot.
bool confineThisThread(int readable, const std::vector<std::string>& programs) {
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = kHandled;
    UniqueFd ruleset(
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
    if (!ruleset.valid()) return false;
    bool ok = addRule(ruleset.get(), readable, kRead);
    for (const char* folder : kSystemFolders) ok = ok && addPathRule(ruleset.get(), folder, kRead);
    for (const char* file : kSystemFiles) ok = ok && addPathRule(ruleset.get(), file, kRead);
    for (const auto& program : programs)
        ok = ok && addPathRule(ruleset.get(), folderOf(program), kRead);
    ok = ok && addPathRule(ruleset.get(), "/dev/null",
                           LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE);
    if (!ok || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) == 0;
}

}  // namespace

bool readConfinementAvailable() {
    static const bool available =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
    return available;
}

Status runWithReadsConfined(int readable, const std::vector<std::string>& programs,
                            const std::function<void()>& work) {
    if (!readConfinementAvailable()) {
        work();
        return {};
    }
    std::exception_ptr failure;
    try {
        std::thread confined([&] {
            // A rule set that cannot be made (a rule for a folder that vanished) leaves the
            // thread as it is; the tool still starts in the checked folder.
            confineThisThread(readable, programs);
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        confined.join();
    } catch (const std::system_error& e) {
        return Error{e.code().message(), e.code().value()};
    }
    // As if `work` had run on the calling thread.
    if (failure) std::rethrow_exception(failure);
    return {};
}

}  // namespace daridu
