#pragma once
// The user's notes through the Notes application: the first notes with their full plain text,
// folder and modification date, from one script under the timed script limit.

#include <memory>

#include "actions/automation/ScriptRunner.hpp"
#include "core/ActionRegistry.hpp"

namespace daridu {

class NotesBridge {
  public:
    NotesBridge(std::shared_ptr<ScriptRunner> scripts, Timings timings);

    // {"limit": n} (default 20, at most 50): the first n notes, each as the script's record.
    ActionResult listNotes(const ActionParams& params);

    static void addActions(ActionRegistry& registry, std::shared_ptr<NotesBridge> self);

  private:
    std::shared_ptr<ScriptRunner> scripts_;
    Timings timings_;
};

namespace notes_script {
std::string listNotes(std::int64_t limit);
}

}  // namespace daridu
