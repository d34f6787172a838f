#pragma once
// The file actions: listing, reading and inspecting, writing, moving, moving to the Trash,
// editing and searching files, all confined to the user's home directory.

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "actions/files/HomeFolder.hpp"
#include "actions/files/OwnFiles.hpp"
#include "actions/files/PathRule.hpp"
#include "core/ActionRegistry.hpp"
#include "platform/ToolTable.hpp"
#include "platform/Trash.hpp"

namespace daridu {

class FileBridge {
  public:
    // `homeDirectory` as the system reports it; `trash` may be null (deletion then fails). A
    // request's stop token (ActionParams::stopToken) ends its running search tool; `stop` (the
    // agent is ending) ends long reads. `ownPaths` are the agent's own files and folders
    // (AppPaths::privatePaths), which the actions refuse.
    FileBridge(std::string homeDirectory, ToolTable tools, std::shared_ptr<Trash> trash,
               std::stop_token stop = {}, std::vector<std::string> ownPaths = {});

    PathCheck validatePath(std::string_view path) const;

    ActionResult listFiles(const ActionParams& params) const;
    ActionResult readFile(const ActionParams& params) const;
    ActionResult fileInfo(const ActionParams& params) const;

    ActionResult writeFile(const ActionParams& params) const;
    ActionResult moveFile(const ActionParams& params) const;
    ActionResult deleteFile(const ActionParams& params) const;
    ActionResult editFile(const ActionParams& params) const;

    ActionResult searchFiles(const ActionParams& params) const;
    ActionResult grepFiles(const ActionParams& params) const;
    ActionResult globFiles(const ActionParams& params) const;

    // The home directory with its links resolved: what paths are tested against.
    const std::string& home() const { return resolvedHome_; }

    static void addActions(ActionRegistry& registry, std::shared_ptr<FileBridge> self);

  private:
    // The search tools' path: an absolute path as it is, anything else below the home directory,
    // which is the tools' working directory.
    PathCheck validateToolPath(const std::string& path) const;
    // The answer when `resolved` (a path the rule accepted) could not be opened: the access
    // message when a link appeared on it since the check, the system's description when the item
    // exists, else `missing`.
    std::string openFailure(const Error& error, std::string_view resolved,
                            std::string missing) const;
    // Where a search tool starts for the checked `resolved`: the folder itself (argument "."),
    // or for anything else the folder holding it (argument "./name").
    struct ToolStart {
        UniqueFd folder;
        std::string argument;
    };
    Result<ToolStart> toolStart(const std::string& resolved) const;
    // The same for find, which reports a link it is started on rather than following it (unless
    // the path ends in a separator): `path` as the request gave it.
    Result<ToolStart> globStart(const std::string& path, const std::string& resolved) const;
    // A "files.search" result for the path the index or the walk found.
    DynamicMap searchEntry(const std::string& path) const;
    std::optional<std::string> ownRefusal(std::string_view resolved, OwnFiles::Use use) const {
        return own_.refusal(resolved, use);
    }

    std::string home_;
    std::string resolvedHome_;
    HomeFolder homeFolder_;
    OwnFiles own_;
    ToolTable tools_;
    std::shared_ptr<Trash> trash_;
    std::stop_token stop_;
};

}  // namespace daridu
