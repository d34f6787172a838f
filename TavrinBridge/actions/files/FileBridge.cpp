// The path rule, the reading actions and the registration of every file action.

#include "actions/files/FileBridge.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "actions/files/FileFacts.hpp"
#include "actions/files/FileText.hpp"
#include "platform/posix/FileStatus.hpp"
#include "platform/posix/OpenBeneath.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {
namespace {

constexpr std::size_t kListLimit = 50;
constexpr std::int64_t kWholeReadLimit = 204800;
// The numbered text of a whole read: every byte a line at most, each numbered in at most 8 more
// bytes.
constexpr std::size_t kWholeReadKept = kWholeReadLimit * 9;
// The most text a window answers with: about the largest message a WebSocket peer takes by
// default (16 MiB), and what one read may hold in memory.
constexpr std::size_t kWindowLimit = 16 * 1024 * 1024;
constexpr std::string_view kNotText = "File is not a text file or uses unsupported encoding";

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

DynamicMap listEntry(int folder, std::string name, unsigned char entryType) {
    // The entry's own attributes, a link's rather than its target's; silently left out when
    // they cannot be read.
    const auto own = fileStatusAt(folder, name, Links::DoNotFollow);
    // A link counts as what it points to; a broken one is a file. Only a link (or an entry the
    // folder does not type) needs a second look.
    const bool mayBeLink =
        entryType == DT_LNK || entryType == DT_UNKNOWN || !own || S_ISLNK(own->mode);
    const auto target = mayBeLink ? fileStatusAt(folder, name, Links::Follow) : own;
    const std::string_view type = target && S_ISDIR(target->mode) ? "directory" : "file";
    DynamicMap entry{{"name", DynamicValue(std::move(name))}, {"type", DynamicValue(type)}};
    if (own) {
        entry.set("size", DynamicValue(own->size));
        entry.set("modified", DynamicValue(isoDate(own->modified)));
    }
    return entry;
}

}  // namespace

FileBridge::FileBridge(std::string homeDirectory, ToolTable tools, std::shared_ptr<Trash> trash,
                       std::stop_token stop, std::vector<std::string> ownPaths)
    : home_(std::move(homeDirectory)),
      // A home reached through a link is tested in its resolved form, as every path is.
      resolvedHome_(home_.empty() ? std::string() : resolvePath(home_)),
      homeFolder_(resolvedHome_),
      own_(ownPaths),
      tools_(std::move(tools)),
      trash_(std::move(trash)),
      stop_(std::move(stop)) {}

PathCheck FileBridge::validatePath(std::string_view path) const {
    return checkPath(path, home_, resolvedHome_);
}

PathCheck FileBridge::validateToolPath(const std::string& path) const {
    if (path.starts_with('/')) return validatePath(path);
    return validatePath(resolvedHome_ + "/" + path);
}

std::string FileBridge::openFailure(const Error& error, std::string_view resolved,
                                    std::string missing) const {
    if (error.code == ELOOP) return std::string(kAccessDenied);
    if (homeFolder_.open(resolved, namingFlags())) return error.description;
    return missing;
}

ActionResult FileBridge::listFiles(const ActionParams& params) const {
    const auto* given = params.string("path");
    const std::string path = given ? *given : "~/Desktop";
    const auto check = validatePath(path);
    if (!check.valid) return errorResult(*check.error);
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Read))
        return errorResult(*refused);

    auto opened = homeFolder_.open(check.resolved, O_RDONLY | O_DIRECTORY);
    if (!opened) {
        if (opened.error().code == ELOOP) return errorResult(std::string(kAccessDenied));
        // A folder that exists but cannot be read gives the system's reason.
        const auto named = homeFolder_.open(check.resolved, namingFlags());
        const auto status = named ? fileStatus(named->get()) : Result<FileStatus>(named.error());
        if (status && S_ISDIR(status->mode)) return errorResult(opened.error().description);
        return errorResult("Not a directory: " + path);
    }
    const int folder = opened->get();
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(::dup(folder)));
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
        items.emplace_back(listEntry(folder, std::string(name), entry->d_type));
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
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Read))
        return errorResult(*refused);
    // Without blocking: a named pipe with no writer reads as empty.
    auto file = homeFolder_.open(check.resolved, O_RDONLY | O_NONBLOCK);
    if (!file)
        return errorResult(openFailure(file.error(), check.resolved, "File not found: " + *path));

    const std::int64_t offset = params.integer("offset").value_or(0);
    const std::int64_t limit = params.integer("limit").value_or(0);
    const bool window = offset > 0 || limit >= 1;

    const auto status = fileStatus(file->get());
    if (!status) return errorResult(status.error().description);
    const std::int64_t size = status->size;

    // The file is read once, front to back, keeping only what the answer holds: the window's
    // lines, or the whole text when it is small enough to be answered whole. Either way every
    // line is counted and the whole text checked.
    std::uint64_t first = 0;
    std::optional<std::uint64_t> count;
    std::size_t keep = kWholeReadKept;
    if (window) {
        first = static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0));
        if (limit >= 1) count = static_cast<std::uint64_t>(limit);
        keep = kWindowLimit;
    } else if (size > kWholeReadLimit) {
        count = 0;  // refused for its size once it is known to be text: nothing to keep
    }
    LineWindow lines(first, count, keep, stop_);
    if (auto read = readPieces(file->get(), lines); !read)
        return errorResult(read.error().description);
    if (!lines.isText()) return errorResult(std::string(kNotText));

    const std::int64_t total = lines.totalLines();
    DynamicMap result{{"path", DynamicValue(check.resolved)},
                      {"size", DynamicValue(size)},
                      {"total_lines", DynamicValue(total)}};
    if (window) {
        if (lines.overflowed())
            return errorResult("Window too large (more than " + std::to_string(kWindowLimit) +
                               " bytes). Use a smaller limit to read a portion.");
        // An offset below 0 counts as 0.
        const std::int64_t start = std::clamp<std::int64_t>(offset, 0, total);
        const std::int64_t end = limit >= 1 && limit < total - start ? start + limit : total;
        result.set("from_line", DynamicValue(start + 1));
        result.set("to_line", DynamicValue(end));
        result.set("content", DynamicValue(lines.takeContent()));
        return result;
    }
    // A file that grew past the limit while it was read counts by what was read.
    const auto seen = static_cast<std::int64_t>(lines.byteCount());
    if (size > kWholeReadLimit || seen > kWholeReadLimit || lines.overflowed())
        return errorResult("File too large (" + std::to_string(std::max(size, seen)) +
                           " bytes). Use offset and limit to read a portion.");
    result.set("content", DynamicValue(lines.takeContent()));
    return result;
}

ActionResult FileBridge::fileInfo(const ActionParams& params) const {
    const auto* path = params.string("path");
    if (!path) return errorResult("path required");
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Read))
        return errorResult(*refused);
    const auto item = homeFolder_.open(check.resolved, namingFlags());
    if (!item) {
        if (item.error().code == ELOOP) return errorResult(std::string(kAccessDenied));
        return errorResult("File not found: " + *path);
    }

    const auto s = fileStatus(item->get());
    if (!s) return errorResult(s.error().description);
    DynamicMap result{{"path", DynamicValue(check.resolved)},
                      {"type", DynamicValue(kindOf(s->mode))},
                      {"size", DynamicValue(s->size)}};
    if (s->created) result.set("created", DynamicValue(isoDate(*s->created)));
    result.set("modified", DynamicValue(isoDate(s->modified)));
    result.set("permissions", DynamicValue(permissionDigits(s->mode)));
    return result;
}

void FileBridge::addActions(ActionRegistry& registry, std::shared_ptr<FileBridge> self) {
    registry.add(ActionId::FilesList, &FileBridge::listFiles, self);
    registry.add(ActionId::FilesRead, &FileBridge::readFile, self);
    registry.add(ActionId::FilesInfo, &FileBridge::fileInfo, self);
    registry.add(ActionId::FilesWrite, &FileBridge::writeFile, self);
    registry.add(ActionId::FilesMove, &FileBridge::moveFile, self);
    registry.add(ActionId::FilesDelete, &FileBridge::deleteFile, self);
    registry.add(ActionId::FilesEdit, &FileBridge::editFile, self);
    registry.add(ActionId::FilesSearch, &FileBridge::searchFiles, self);
    registry.add(ActionId::FilesGrep, &FileBridge::grepFiles, self);
    registry.add(ActionId::FilesGlob, &FileBridge::globFiles, self);
}

}  // namespace daridu
