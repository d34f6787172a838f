#include "actions/files/OwnFiles.hpp"

#include "actions/files/PathRule.hpp"

namespace daridu {

OwnFiles::OwnFiles(const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        if (path.starts_with('/'))
            if (auto resolved = resolvePath(path); resolved.starts_with('/'))
                paths_.push_back(std::move(resolved));
}

std::optional<std::string> OwnFiles::refusal(std::string_view resolved, Use use) const {
    for (const auto& own : paths_) {
        const bool inside = isWithinHome(resolved, own);
        const bool holds = use == Use::Change && isWithinHome(own, resolved);
        if (inside || holds)
            return "Access denied: " + std::string(resolved) +
                   " holds Tavrin Daridu's own settings";
    }
    return std::nullopt;
}

}  // namespace daridu
