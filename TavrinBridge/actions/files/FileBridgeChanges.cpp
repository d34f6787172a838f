// The changing file actions: write, move, move to the Trash, edit. Each reaches its items through
// the home folder's handle and changes them through the handle of the folder holding them, so
// nothing is written, moved or trashed anywhere but where the path rule looked.

#include <fcntl.h>

#include <cerrno>

#include "actions/files/FileBridge.hpp"
#include "actions/files/FileFacts.hpp"
#include "actions/files/FileText.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/FileStatus.hpp"
#include "platform/posix/MoveItem.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {
namespace {

bool exists(const Place& place) {
    return fileStatusAt(place.folder.get(), place.name, Links::DoNotFollow).ok();
}

// A folder on the way that cannot be reached: the access message when it turned into a link
// since the path rule looked (ELOOP), else the system's description.
std::string unreachable(const Error& error) {
    return error.code == ELOOP ? std::string(kAccessDenied) : error.description;
}

}  // namespace

ActionResult FileBridge::writeFile(const ActionParams& params) const {
    const auto* path = params.string("path");
    const auto* content = params.string("content");
    if (!path || !content) return errorResult("path and content required");
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Change))
        return errorResult(*refused);
    // The home folder itself is a folder: no file can take its place.
    if (homeFolder_.isHome(check.resolved)) return errorResult(describeError(EISDIR));
    auto place = homeFolder_.place(check.resolved);
    if (!place) return errorResult(unreachable(place.error()));
    if (auto written = replaceFileContents(place->folder.get(), place->name, *content); !written)
        return errorResult(written.error().description);
    return DynamicMap{{"success", true},
                      {"path", DynamicValue(check.resolved)},
                      {"size", DynamicValue(static_cast<std::int64_t>(content->size()))}};
}

ActionResult FileBridge::moveFile(const ActionParams& params) const {
    const auto* from = params.string("from");
    const auto* to = params.string("to");
    if (!from || !to) return errorResult("from and to required");
    const auto source = validatePath(*from);
    if (!source.valid) return errorResult(*source.error);
    const auto destination = validatePath(*to);
    if (!destination.valid) return errorResult(*destination.error);
    for (const auto* resolved : {&source.resolved, &destination.resolved})
        if (auto refused = ownRefusal(*resolved, OwnFiles::Use::Change))
            return errorResult(*refused);

    // The home folder cannot move into itself, and nothing can take its place.
    if (homeFolder_.isHome(source.resolved)) return errorResult(describeError(EINVAL));
    auto origin = homeFolder_.place(source.resolved);
    if (!origin || !exists(*origin)) {
        if (!origin && origin.error().code == ELOOP) return errorResult(std::string(kAccessDenied));
        return errorResult("Source not found: " + *from);
    }
    if (homeFolder_.isHome(destination.resolved)) return errorResult(describeError(EEXIST));
    auto target = homeFolder_.place(destination.resolved);
    if (!target) return errorResult(unreachable(target.error()));
    if (auto moved = moveWithoutReplacing(origin->folder.get(), origin->name, target->folder.get(),
                                          target->name);
        !moved)
        return errorResult(moved.error().description);
    return DynamicMap{{"success", true},
                      {"from", DynamicValue(source.resolved)},
                      {"to", DynamicValue(destination.resolved)}};
}

ActionResult FileBridge::deleteFile(const ActionParams& params) const {
    const auto* path = params.string("path");
    if (!path) return errorResult("path required");
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Change))
        return errorResult(*refused);
    // The home folder (and so the Trash inside it) cannot go into the Trash.
    if (homeFolder_.isHome(check.resolved)) return errorResult(describeError(EINVAL));
    auto place = homeFolder_.place(check.resolved);
    if (!place || !exists(*place)) {
        if (!place && place.error().code == ELOOP) return errorResult(std::string(kAccessDenied));
        return errorResult("File not found: " + *path);
    }
    if (!trash_ || !trash_->isAvailable()) return errorResult(describeError(ENOTSUP));
    auto trashed = trash_->recycle({place->folder.get(), place->name, check.resolved});
    if (!trashed) return errorResult(trashed.error().description);
    return DynamicMap{{"success", true},
                      {"path", DynamicValue(check.resolved)},
                      {"trashedTo", DynamicValue(std::move(*trashed))}};
}

ActionResult FileBridge::editFile(const ActionParams& params) const {
    const auto* path = params.string("path");
    const auto* oldString = params.string("old_string");
    const auto* newString = params.string("new_string");
    if (!path || !oldString || !newString)
        return errorResult("path, old_string, and new_string required");
    const bool replaceAll = params.boolean("replace_all").value_or(false);
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Change))
        return errorResult(*refused);
    auto file = homeFolder_.open(check.resolved, O_RDONLY | O_NONBLOCK);
    if (!file)
        return errorResult(openFailure(file.error(), check.resolved, "File not found: " + *path));

    auto text = readAll(file->get());
    if (!text) return errorResult(text.error().description);
    // Text that does not decode fails as the system's decoder reports it.
    if (!isValidUtf8(*text)) return errorResult(describeError(EILSEQ));

    auto replaced = replaceText(*text, *oldString, *newString, replaceAll);
    if (replaced.error) return errorResult(*replaced.error);
    // Written back where it was read: the folder reached again the same way.
    auto place = homeFolder_.place(check.resolved);
    if (!place) return errorResult(unreachable(place.error()));
    if (auto written = replaceFileContents(place->folder.get(), place->name, replaced.text);
        !written)
        return errorResult(written.error().description);
    return DynamicMap{{"success", true},
                      {"path", DynamicValue(check.resolved)},
                      {"replacements", DynamicValue(replaced.replacements)}};
}

}  // namespace daridu
