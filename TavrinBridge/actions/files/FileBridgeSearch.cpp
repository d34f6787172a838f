// The search actions: by name through the file-name index (or a walk), by content through a
// line-matching tool, by name pattern through find. A tool runs in the folder that was checked,
// reached through the home folder's handle, and is given only a relative argument, so no path
// lookup of its own starts above that folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "actions/ToolSpawn.hpp"
#include "actions/files/FileBridge.hpp"
#include "actions/files/FileFacts.hpp"
#include "actions/files/FileSearch.hpp"
#include "actions/files/FileText.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "platform/posix/FileStatus.hpp"
#include "platform/posix/OpenBeneath.hpp"
#include "platform/posix/ReadConfinement.hpp"

namespace daridu {
namespace {

constexpr std::size_t kSearchLimit = 20;
constexpr std::size_t kGlobLimit = 100;

struct ToolOutput {
    std::string out;
    std::optional<std::string> error;  // the system's reason the tool could not start
};

// Runs a tool to its end, its standard output read while it runs.
ToolOutput runTool(const ToolCommand& tool, std::vector<std::string> args, SpawnOptions options,
                   std::stop_token stop) {
    auto command = toolSpawnOptions(tool, std::move(args));
    options.path = std::move(command.path);
    options.args = std::move(command.args);
    CaptureOptions capture;
    capture.stop = std::move(stop);
    auto run = runCaptured(std::move(options), capture);
    if (!run) return {{}, run.error().description};
    return {std::move(run->out), std::nullopt};
}

// Runs a tool that walks the home folder: started in the folder `start` and, where the system
// can hold it there, able to read nothing outside the home folder `home`, so that it cannot
// follow a link swapped in while it walks.
ToolOutput runWalkingTool(const ToolCommand& tool, std::vector<std::string> args, int start,
                          int home, std::stop_token stop) {
    SpawnOptions options;
    options.workingDirectoryFd = start;
    ToolOutput output;
    auto ran = runWithReadsConfined(home, {tool.path}, [&] {
        output = runTool(tool, std::move(args), std::move(options), std::move(stop));
    });
    if (!ran) return {{}, ran.error().description};
    return output;
}

bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

Result<FileBridge::ToolStart> FileBridge::toolStart(const std::string& resolved) const {
    auto item = homeFolder_.open(resolved, namingFlags());
    if (!item) return item.error();
    const auto status = fileStatus(item->get());
    if (status && S_ISDIR(status->mode)) return ToolStart{std::move(*item), "."};
    auto place = homeFolder_.place(resolved);
    if (!place) return place.error();
    return ToolStart{std::move(place->folder), "./" + place->name};
}

Result<FileBridge::ToolStart> FileBridge::globStart(const std::string& path,
                                                    const std::string& resolved) const {
    const std::string absolute = path.starts_with('/') ? path : resolvedHome_ + "/" + path;
    const auto slash = absolute.rfind('/');
    const std::string last = absolute.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return toolStart(resolved);
    const auto parent = validatePath(slash == 0 ? std::string("/") : absolute.substr(0, slash));
    if (!parent.valid) return toolStart(resolved);
    auto folder = homeFolder_.open(parent.resolved, namingFlags() | O_DIRECTORY);
    if (!folder) return toolStart(resolved);
    const auto item = fileStatusAt(folder->get(), last, Links::DoNotFollow);
    if (item && S_ISLNK(item->mode)) return ToolStart{std::move(*folder), "./" + last};
    return toolStart(resolved);
}

DynamicMap FileBridge::searchEntry(const std::string& path) const {
    // Reached as every other path is; an item that cannot be reached that way any more is a
    // file without a size, as one that is gone.
    std::string_view type = "file";
    std::optional<std::int64_t> size;
    if (const auto place = homeFolder_.place(path)) {
        if (const auto target = fileStatusAt(place->folder.get(), place->name, Links::Follow))
            type = kindOf(target->mode);
        if (const auto own = fileStatusAt(place->folder.get(), place->name, Links::DoNotFollow))
            size = own->size;
    }
    DynamicMap entry{{"path", DynamicValue(path)},
                     {"name", DynamicValue(lastComponent(path))},
                     {"type", DynamicValue(type)}};
    if (size) entry.set("size", DynamicValue(*size));
    return entry;
}

ActionResult FileBridge::searchFiles(const ActionParams& params) const {
    const auto* query = params.string("query");
    if (!query) return errorResult("query required");
    std::string root = resolvedHome_;
    if (const auto* path = params.string("path")) {
        const auto check = validatePath(*path);
        if (!check.valid) return errorResult(*check.error);
        if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Read))
            return errorResult(*refused);
        root = check.resolved;
    }

    std::vector<std::string> lines;
    if (!tools_.fileIndex.path.empty() && exists(tools_.fileIndexDatabase)) {
        auto output = runTool(tools_.fileIndex, indexArguments(tools_.fileIndexDatabase, *query),
                              {}, params.stopToken());
        if (output.error) return errorResult(*output.error);
        const std::string& text = output.out;
        if (!isValidUtf8(text)) return errorResult("Failed to read search results");
        // The index covers the whole machine: keep what lies below the search root.
        const std::string below = root == "/" ? root : root + "/";
        for (auto& line : outputLines(text))
            if (line.starts_with(below)) lines.push_back(std::move(line));
    } else {
        // No index here: walk the root. Only the first results can be kept, so the walk stops
        // there.
        auto folder = homeFolder_.open(root, O_RDONLY | O_DIRECTORY);
        if (!folder && folder.error().code == ELOOP) return errorResult(std::string(kAccessDenied));
        if (folder) lines = walkForName(folder->get(), root, *query, kSearchLimit);
        for (const auto& line : lines)
            if (!isValidUtf8(line)) return errorResult("Failed to read search results");
    }

    DynamicArray results;
    for (const auto& line : lines) {
        if (results.size() >= kSearchLimit) break;
        if (!line.starts_with(resolvedHome_)) continue;
        results.emplace_back(searchEntry(line));
    }
    const auto count = static_cast<std::int64_t>(results.size());
    return DynamicMap{{"query", DynamicValue(*query)},
                      {"count", DynamicValue(count)},
                      {"results", DynamicValue(std::move(results))}};
}

ActionResult FileBridge::grepFiles(const ActionParams& params) const {
    const auto* pattern = params.string("pattern");
    if (!pattern) return errorResult("pattern required");
    const auto* given = params.string("path");
    const std::string path = given ? *given : ".";
    const auto* glob = params.string("glob");
    const std::int64_t context = params.integer("context").value_or(0);
    // A count below 0 keeps nothing, as 0 does.
    const std::int64_t maxResults =
        std::max<std::int64_t>(params.integer("max_results").value_or(50), 0);

    const auto check = validateToolPath(path);
    if (!check.valid) return errorResult(*check.error);
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Read))
        return errorResult(*refused);

    const auto answer = [&](std::string kept, std::int64_t matches) -> ActionResult {
        return DynamicMap{{"pattern", DynamicValue(*pattern)},
                          {"matches", DynamicValue(matches)},
                          {"results", DynamicValue(std::move(kept))}};
    };
    // Nothing there (or nothing that can be entered): the tool would find nothing.
    auto start = toolStart(check.resolved);
    if (!start && start.error().code == ELOOP) return errorResult(std::string(kAccessDenied));
    const auto home = homeFolder_.handle();
    if (!start || !home || ::faccessat(start->folder.get(), ".", X_OK, AT_EACCESS) != 0)
        return answer({}, 0);

    const bool ripgrep = exists(tools_.ripgrep.path);
    const GrepTool kind = ripgrep ? GrepTool::Ripgrep : GrepTool::Grep;
    auto output = runWalkingTool(ripgrep ? tools_.ripgrep : tools_.grep,
                                 grepArguments(kind, *pattern, start->argument, context, glob),
                                 start->folder.get(), home->get(), params.stopToken());
    if (output.error) return errorResult(*output.error);
    const std::string& text = output.out;

    std::string kept;
    std::int64_t matches = 0;
    if (isValidUtf8(text)) {
        const std::string prefix = childPrefix(path, kind);
        for (auto& line : outputLines(text)) {
            if (matches >= maxResults) break;
            if (matches > 0) kept.push_back('\n');
            kept += relabel(std::move(line), start->argument, prefix);
            ++matches;
        }
    }
    return answer(std::move(kept), matches);
}

ActionResult FileBridge::globFiles(const ActionParams& params) const {
    const auto* pattern = params.string("pattern");
    if (!pattern) return errorResult("pattern required");
    const auto* given = params.string("path");
    const std::string path = given ? *given : ".";
    const auto check = validateToolPath(path);
    if (!check.valid) return errorResult(*check.error);
    if (auto refused = ownRefusal(check.resolved, OwnFiles::Use::Read))
        return errorResult(*refused);

    // The starting point as find would be given it and print it.
    const std::string display = globArguments(*pattern, path).front();
    DynamicArray files;
    const auto answer = [&]() -> ActionResult {
        const auto count = static_cast<std::int64_t>(files.size());
        return DynamicMap{{"pattern", DynamicValue(*pattern)},
                          {"count", DynamicValue(count)},
                          {"files", DynamicValue(std::move(files))}};
    };
    auto start = globStart(path, check.resolved);
    if (!start && start.error().code == ELOOP) return errorResult(std::string(kAccessDenied));
    const auto home = homeFolder_.handle();
    if (!start || !home) return answer();

    auto output = runWalkingTool(tools_.find, globArguments(*pattern, start->argument),
                                 start->folder.get(), home->get(), params.stopToken());
    if (output.error) return errorResult(*output.error);
    const std::string& text = output.out;
    if (!isValidUtf8(text)) return answer();

    // The starting point is judged here by its own name and path, since the tool saw it under
    // another; what lies below it is the tool's.
    if (nameMatches(*pattern, display) && globKeeps(display)) files.emplace_back(display);
    const std::string prefix = childPrefix(display, GrepTool::Ripgrep);
    for (auto& line : outputLines(text)) {
        if (files.size() >= kGlobLimit) break;
        if (line == start->argument) continue;
        std::string found = relabel(std::move(line), start->argument, prefix);
        if (globKeeps(found)) files.emplace_back(std::move(found));
    }
    return answer();
}

}  // namespace daridu
