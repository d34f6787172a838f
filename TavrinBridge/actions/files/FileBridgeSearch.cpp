// The search actions: by name through the file-name index (or a walk), by content through a
// line-matching tool, by name pattern through find.

#include <sys/stat.h>

#include <algorithm>

#include "actions/ToolSpawn.hpp"
#include "actions/files/FileBridge.hpp"
#include "actions/files/FileFacts.hpp"
#include "actions/files/FileSearch.hpp"
#include "actions/files/FileText.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "platform/posix/FileStatus.hpp"

namespace daridu {
namespace {

constexpr std::size_t kSearchLimit = 20;
constexpr std::size_t kGlobLimit = 100;

struct ToolOutput {
    std::string out;
    std::optional<std::string> error;  // the system's reason the tool could not start
};

// Runs a tool to its end, its standard output read while it runs; a stop request (nobody waits
// for the answer any more) ends it early.
ToolOutput runTool(const ToolCommand& tool, std::vector<std::string> args,
                   std::optional<std::string> workingDirectory, std::stop_token stop) {
    auto options = toolSpawnOptions(tool, std::move(args));
    options.workingDirectory = std::move(workingDirectory);
    CaptureOptions capture;
    capture.stop = std::move(stop);
    auto run = runCaptured(std::move(options), capture);
    if (!run) return {{}, run.error().description};
    return {std::move(run->out), std::nullopt};
}

bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

DynamicMap searchEntry(const std::string& path) {
    DynamicMap entry{{"path", DynamicValue(path)},
                     {"name", DynamicValue(lastComponent(path))},
                     {"type", entryType(path)}};
    const auto status = fileStatus(path, Links::DoNotFollow);
    if (const auto* s = std::get_if<FileStatus>(&status)) entry.set("size", DynamicValue(s->size));
    return entry;
}

}  // namespace

ActionResult FileBridge::searchFiles(const ActionParams& params) const {
    const auto* query = params.string("query");
    if (!query) return errorResult("query required");
    std::string root = resolvedHome_;
    if (const auto* path = params.string("path")) {
        const auto check = validatePath(*path);
        if (!check.valid) return errorResult(*check.error);
        root = check.resolved;
    }

    std::vector<std::string> lines;
    if (!tools_.fileIndex.path.empty() && exists(tools_.fileIndexDatabase)) {
        auto output = runTool(tools_.fileIndex, indexArguments(tools_.fileIndexDatabase, *query),
                              std::nullopt, params.stopToken());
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
        lines = walkForName(root, *query, kSearchLimit);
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

    const bool ripgrep = exists(tools_.ripgrep.path);
    const ToolCommand& tool = ripgrep ? tools_.ripgrep : tools_.grep;
    auto output = runTool(
        tool,
        grepArguments(ripgrep ? GrepTool::Ripgrep : GrepTool::Grep, *pattern, path, context, glob),
        resolvedHome_, params.stopToken());
    if (output.error) return errorResult(*output.error);
    const std::string& text = output.out;

    std::string kept;
    std::int64_t matches = 0;
    if (isValidUtf8(text)) {
        for (const auto& line : outputLines(text)) {
            if (matches >= maxResults) break;
            if (matches > 0) kept.push_back('\n');
            kept += line;
            ++matches;
        }
    }
    return DynamicMap{{"pattern", DynamicValue(*pattern)},
                      {"matches", DynamicValue(matches)},
                      {"results", DynamicValue(std::move(kept))}};
}

ActionResult FileBridge::globFiles(const ActionParams& params) const {
    const auto* pattern = params.string("pattern");
    if (!pattern) return errorResult("pattern required");
    const auto* given = params.string("path");
    const std::string path = given ? *given : ".";
    const auto check = validateToolPath(path);
    if (!check.valid) return errorResult(*check.error);

    auto output =
        runTool(tools_.find, globArguments(*pattern, path), resolvedHome_, params.stopToken());
    if (output.error) return errorResult(*output.error);
    const std::string& text = output.out;

    DynamicArray files;
    if (isValidUtf8(text)) {
        for (auto& line : outputLines(text)) {
            if (files.size() >= kGlobLimit) break;
            files.emplace_back(std::move(line));
        }
    }
    const auto count = static_cast<std::int64_t>(files.size());
    return DynamicMap{{"pattern", DynamicValue(*pattern)},
                      {"count", DynamicValue(count)},
                      {"files", DynamicValue(std::move(files))}};
}

}  // namespace daridu
