// The changing file actions: write, move, move to the Trash, edit.

#include <cerrno>

#include "actions/files/FileBridge.hpp"
#include "actions/files/FileFacts.hpp"
#include "actions/files/FileText.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/MoveItem.hpp"

namespace daridu {

ActionResult FileBridge::writeFile(const ActionParams& params) const {
    const auto* path = params.string("path");
    const auto* content = params.string("content");
    if (!path || !content) return errorResult("path and content required");
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (auto error = replaceFileContents(check.resolved, *content)) return errorResult(*error);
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
    if (!itemExists(source.resolved)) return errorResult("Source not found: " + *from);
    if (auto error = moveWithoutReplacing(source.resolved, destination.resolved))
        return errorResult(*error);
    return DynamicMap{{"success", true},
                      {"from", DynamicValue(source.resolved)},
                      {"to", DynamicValue(destination.resolved)}};
}

ActionResult FileBridge::deleteFile(const ActionParams& params) const {
    const auto* path = params.string("path");
    if (!path) return errorResult("path required");
    const auto check = validatePath(*path);
    if (!check.valid) return errorResult(*check.error);
    if (!itemExists(check.resolved)) return errorResult("File not found: " + *path);
    if (!trash_ || !trash_->isAvailable()) return errorResult(describeError(ENOTSUP));
    auto outcome = trash_->recycle(check.resolved);
    if (const auto* failure = std::get_if<TrashFailure>(&outcome))
        return errorResult(failure->description);
    return DynamicMap{{"success", true},
                      {"path", DynamicValue(check.resolved)},
                      {"trashedTo", DynamicValue(std::move(std::get<std::string>(outcome)))}};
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
    if (!itemExists(check.resolved)) return errorResult("File not found: " + *path);

    const auto bytes = readFileBytes(check.resolved);
    if (const int* err = std::get_if<int>(&bytes)) return errorResult(describeError(*err));
    const std::string& text = std::get<std::string>(bytes);
    // Text that does not decode fails as the system's decoder reports it.
    if (!isValidUtf8(text)) return errorResult(describeError(EILSEQ));

    auto replaced = replaceText(text, *oldString, *newString, replaceAll);
    if (replaced.error) return errorResult(*replaced.error);
    if (auto error = replaceFileContents(check.resolved, replaced.text)) return errorResult(*error);
    return DynamicMap{{"success", true},
                      {"path", DynamicValue(check.resolved)},
                      {"replacements", DynamicValue(replaced.replacements)}};
}

}  // namespace daridu
