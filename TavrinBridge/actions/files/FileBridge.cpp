// The path rule, the reading actions and the registration of every file action.

#include "actions/files/FileBridge.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "actions/files/FileFacts.hpp"
#include "actions/files/FileText.hpp"
#include "platform/posix/FileStatus.hpp"

namespace daridu {
namespace {

constexpr std::size_t kListLimit = 50;
constexpr std::int64_t kWholeReadLimit = 204800;
constexpr std::string_view kNotText = "File is not a text file or uses unsupported encoding";

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

DynamicMap listEntry(const std::string& directory, std::string name) {
    const std::string path = directory + "/" + name;
    DynamicMap entry{{"name", DynamicValue(std::move(name))}, {"type", entryType(path)}};
    // The entry's own attributes, a link's rather than its target's; silently left out when
    // they cannot be read.
    const auto status = fileStatus(path, Links::DoNotFollow);
    if (const auto* s = std::get_if<FileStatus>(&status)) {
        entry.set("size", DynamicValue(s->size));
        entry.set("modified", DynamicValue(isoDate(s->modified)));
    }
    return entry;
}

}  // namespace

FileBridge::FileBridge(std::string homeDirectory, ToolTable tools, std::shared_ptr<Trash> trash)
    : home_(std::move(homeDirectory)),
      // A home reached through a link is tested in its resolved form, as every path is.
      resolvedHome_(home_.empty() ? std::string() : resolvePath(home_)),
      tools_(std::move(tools)),
      trash_(std::move(trash)) {}

PathCheck FileBridge::validatePath(std::string_view path) const {
    return checkPath(path, home_, resolvedHome_);
}

PathCheck FileBridge::validateToolPath(const std::string& path) const {
    if (path.starts_with('/')) return validatePath(path);
    return validatePath(resolvedHome_ + "/" + path);
}

ActionResult FileBridge::listFiles(const ActionParams& params) const {
    const auto* given = params.string("path");
    const std::string path = given ? *given : "~/Desktop";
    const auto check = validatePath(path);
    if (!check.valid) return errorResult(*check.error);

    struct stat st {};
    if (::stat(check.resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return errorResult("Not a directory: " + path);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(check.resolved.c_str()));
    if (!dir) return errorResult(describeError(errno));

    DynamicArray items;
    while (items.size() < kListLimit) {
        errno = 0;  // readdir tells the end from a failure only through errno
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return errorResult(describeError(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        items.emplace_back(listEntry(check.resolved, std::string(name)));
    }
    const auto count = static_cast<std::int64_t>(items.size());
    return DynamicMap{{"path", DynamicValue(check.resolved)},
                      {"count", DynamicValue(count)},
                      {"items", DynamicValue(std::move(items))}};
}

ActionResult FileBridge::readFile(const ActionParams& params) const {
    const auto* path = params.string("path");
    if (!path) return errorResult("path required");
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (!itemExists(check.resolved)) return errorResult("File not found: " + *path);

    const std::int64_t offset = params.integer("offset").value_or(0);
    const std::int64_t limit = params.integer("limit").value_or(0);

    const auto status = fileStatus(check.resolved, Links::Follow);
    if (const int* err = std::get_if<int>(&status)) return errorResult(describeError(*err));
    const std::int64_t size = std::get<FileStatus>(status).size;

    const auto bytes = readFileBytes(check.resolved);
    if (const int* err = std::get_if<int>(&bytes)) return errorResult(describeError(*err));
    const std::string& text = std::get<std::string>(bytes);
    if (!isValidUtf8(text)) return errorResult(std::string(kNotText));

    const auto lines = splitLines(text);
    const auto total = static_cast<std::int64_t>(lines.size());
    DynamicMap result{{"path", DynamicValue(check.resolved)},
                      {"size", DynamicValue(size)},
                      {"total_lines", DynamicValue(total)}};

    if (offset > 0 || limit >= 1) {
        // An offset below 0 counts as 0.
        const std::int64_t start = std::clamp<std::int64_t>(offset, 0, total);
        const std::int64_t end = limit >= 1 && limit < total - start ? start + limit : total;
        result.set("from_line", DynamicValue(start + 1));
        result.set("to_line", DynamicValue(end));
        result.set("content", DynamicValue(numberedLines(lines, static_cast<std::size_t>(start),
                                                         static_cast<std::size_t>(end))));
        return result;
    }
    if (size > kWholeReadLimit)
        return errorResult("File too large (" + std::to_string(size) +
                           " bytes). Use offset and limit to read a portion.");
    result.set("content", DynamicValue(numberedLines(lines, 0, lines.size())));
    return result;
}

ActionResult FileBridge::fileInfo(const ActionParams& params) const {
    const auto* path = params.string("path");
    if (!path) return errorResult("path required");
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (!itemExists(check.resolved)) return errorResult("File not found: " + *path);

    const auto status = fileStatus(check.resolved, Links::Follow);
    if (const int* err = std::get_if<int>(&status)) return errorResult(describeError(*err));
    const auto& s = std::get<FileStatus>(status);
    DynamicMap result{{"path", DynamicValue(check.resolved)},
                      {"type", S_ISDIR(s.mode) ? "directory" : "file"},
                      {"size", DynamicValue(s.size)}};
    if (s.created) result.set("created", DynamicValue(isoDate(*s.created)));
    result.set("modified", DynamicValue(isoDate(s.modified)));
    result.set("permissions", DynamicValue(permissionDigits(s.mode)));
    return result;
}

void FileBridge::addActions(ActionHandlers& handlers, std::shared_ptr<FileBridge> self) {
    using Operation = ActionResult (FileBridge::*)(const ActionParams&) const;
    const std::pair<const char*, Operation> operations[] = {
        {"files.list", &FileBridge::listFiles}, {"files.read", &FileBridge::readFile},
        {"files.info", &FileBridge::fileInfo},  {"files.write", &FileBridge::writeFile},
        {"files.move", &FileBridge::moveFile},  {"files.delete", &FileBridge::deleteFile},
        {"files.edit", &FileBridge::editFile},  {"files.search", &FileBridge::searchFiles},
        {"files.grep", &FileBridge::grepFiles}, {"files.glob", &FileBridge::globFiles},
    };
    for (const auto& entry : operations) {
        const Operation operation = entry.second;
        handlers[entry.first] = [self, operation](const ActionParams& p) {
            return ((*self).*operation)(p);
        };
    }
}

}  // namespace daridu
