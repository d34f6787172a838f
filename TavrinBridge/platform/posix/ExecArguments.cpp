/*
 * Builds the argv and envp arrays that execve takes from SpawnOptions, before the fork, so the
 * child never allocates. argv is the path followed by the arguments. envp copies this process's
 * environment, dropping each entry whose name is to be unset or set again, then appends the
 * entries to set. The char* arrays point into the stored strings, so they are valid only while
 * this object lives.
 */
#include "platform/posix/ExecArguments.hpp"

#include <algorithm>
#include <cstring>

#include "platform/posix/ChildProcess.hpp"

extern char** environ;

namespace daridu {
namespace {

// Whole-name match only: "PATH" matches "PATH=/bin" but not "PATHS=x", because the character right
// after the name must be '='.
bool nameMatches(const char* entry, const std::string& name) {
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    // The trailing null ends the array, as exec requires.
    out.push_back(nullptr);
    return out;
}

}  // namespace

ExecArguments::ExecArguments(const SpawnOptions& options) {
    arguments_.reserve(options.args.size() + 1);
    arguments_.push_back(options.path);
    arguments_.insert(arguments_.end(), options.args.begin(), options.args.end());

    for (char** e = environ; e && *e; ++e) {
        const auto removed = [&](const std::string& name) { return nameMatches(*e, name); };
        if (std::any_of(options.unsetEnvironment.begin(), options.unsetEnvironment.end(), removed))
            continue;
        // An entry without '=' replaces nothing here, but it is still appended below.
        const auto replaced = [&](const std::string& entry) {
            const auto eq = entry.find('=');
            return eq != std::string::npos && nameMatches(*e, entry.substr(0, eq));
        };
        if (std::any_of(options.setEnvironment.begin(), options.setEnvironment.end(), replaced))
            continue;
        environment_.emplace_back(*e);
    }
    environment_.insert(environment_.end(), options.setEnvironment.begin(),
                        options.setEnvironment.end());
    argv_ = pointers(arguments_);
    envp_ = pointers(environment_);
}

}  // namespace daridu
