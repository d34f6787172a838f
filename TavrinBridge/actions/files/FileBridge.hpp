#pragma once
// The file actions: listing, reading and inspecting, writing, moving, moving to the Trash,
// editing and searching files, all confined to the user's home directory.

#include <memory>
#include <string>
#include <string_view>

#include "actions/files/PathRule.hpp"
#include "core/ActionHandlers.hpp"
#include "platform/ToolTable.hpp"
#include "platform/Trash.hpp"

namespace daridu {

class FileBridge {
  public:
    // `homeDirectory` as the system reports it; `trash` may be null (deletion then fails).
    // A request's stop token (ActionParams::stopToken) ends its running search tool.
    FileBridge(std::string homeDirectory, ToolTable tools, std::shared_ptr<Trash> trash);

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

    void addActions(ActionHandlers& handlers, std::shared_ptr<FileBridge> self);

  private:
    // The search tools' path: an absolute path as it is, anything else below the home directory,
    // which is the tools' working directory.
    PathCheck validateToolPath(const std::string& path) const;

    std::string home_;
    std::string resolvedHome_;
    ToolTable tools_;
    std::shared_ptr<Trash> trash_;
};

}  // namespace daridu
