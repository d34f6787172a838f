#include "platform/sim/SimAppLauncher.hpp"

#include <algorithm>
#include <cctype>

namespace daridu::sim {
namespace {

// Needs equal lengths, since std::equal is given both ends; "notes" matches "Notes", but "Note"
// does not.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Callers hold mutex_; a linear scan of the installed names.
bool SimAppLauncher::knows(const std::string& name) const {
    return std::any_of(installed_.begin(), installed_.end(),
                       [&](const std::string& app) { return equalIgnoringCase(app, name); });
}

Result<int> SimAppLauncher::launchApplication(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A set failure wins over everything else, and nothing is recorded.
    if (failure_) return *failure_;
    // An unknown name returns 1 rather than 0 and is not recorded.
    if (!knows(name)) return 1;
    opened_.push_back("app:" + name);
    return 0;
}

Result<int> SimAppLauncher::openUrl(const std::string& url, const std::string& application) {
    std::lock_guard lock(mutex_);
    if (failure_) return *failure_;
    // An empty application skips the name check and the " in NAME" suffix.
    if (!application.empty() && !knows(application)) return 1;
    opened_.push_back("url:" + url + (application.empty() ? "" : " in " + application));
    return 0;
}

void SimAppLauncher::failWith(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

std::vector<std::string> SimAppLauncher::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace daridu::sim
