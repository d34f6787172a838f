#pragma once
// Children that can read only what they were started to read. A search tool walks a folder by
// paths of its own; should a folder inside it be swapped for a link to elsewhere while it walks,
// the tool would follow it. Where the system can confine what a process may open, the tool's
// reads are held below the folder it searches, whatever it follows.

#include <functional>
#include <string>
#include <vector>

#include "base/Result.hpp"

namespace daridu {

// Whether this system (and kernel) can confine a child's file access.
bool readConfinementAvailable();

// Runs `work` on a thread of its own whose children can read only below the folder handle
// `readable` and in the system folders a program needs to start (its libraries and the folders
// of `programs`), and can write no file but /dev/null. `work` starts the children and may wait
// for them there; the calling thread is never confined. Where confinement is not available,
// `work` runs unconfined. Fails only when the thread cannot be made.
Status runWithReadsConfined(int readable, const std::vector<std::string>& programs,
                            const std::function<void()>& work);

}  // namespace daridu
