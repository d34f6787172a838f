#include "actions/automation/NotesBridge.hpp"

#include <algorithm>

#include "base/Log.hpp"

namespace daridu {

namespace notes_script {

std::string listNotes(std::int64_t limit) {
    return "tell application \"Notes\"\n"
           "    set results to {}\n"
           "    set allNotes to notes\n"
           "    repeat with i from 1 to " +
           std::to_string(limit) +
           "\n"
           "        if i > (count of allNotes) then exit repeat\n"
           "        set n to item i of allNotes\n"
           "        set end of results to {|id|:id of n, |name|:name of n, |body|:plaintext of n, "
           "|folder|:name of container of n, |modified|:modification date of n as string}\n"
           "    end repeat\n"
           "    return results\n"
           "end tell";
}

}  // namespace notes_script

NotesBridge::NotesBridge(std::shared_ptr<ScriptRunner> scripts, Timings timings)
    : scripts_(std::move(scripts)), timings_(timings) {}

ActionResult NotesBridge::listNotes(const ActionParams& params) {
    const auto limit = std::min<std::int64_t>(params.integer("limit").value_or(20), 50);
    if (!scripts_->engineAvailable())
        logLine("Notes: AppleScript is not available on this system, so Notes cannot be reached");
    auto result =
        scripts_->runAppleScriptAsync(notes_script::listNotes(limit), timings_.appleScriptTimeout);
    if (result) return std::move(*result);
    return DynamicArray{errorResult("Could not read Notes")};
}

void NotesBridge::addActions(ActionRegistry& registry, std::shared_ptr<NotesBridge> self) {
    registry.add(ActionId::NotesList, &NotesBridge::listNotes, self);
}

}  // namespace daridu
