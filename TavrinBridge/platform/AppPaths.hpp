#pragma once
// Where the agent keeps its own things on this system. The command line, the control socket and
// the file actions' refusals all read them here, never from a backend's internals.

#include <string>
#include <vector>

namespace daridu {

struct AppPaths {
    std::string settingsFile;    // the persisted settings
    std::string lockFile;        // held by the running agent: one agent per settings folder
    std::string runtimeFolder;   // the control socket's folder (private to the user)
    std::string controlSocket;   // in the runtime folder, one per settings folder
    std::string credentialFile;  // the credential where no secure store answers
    std::string loginItemFile;   // the start-at-login entry; empty where it is no file

    // The settings folder: the folder of `settingsFile`.
    std::string settingsFolder() const;
    // Every place the file actions must leave alone, so the service cannot rewrite the person's
    // own choices: the settings folder, the lock, the runtime folder, the credential file's
    // folder and the login-item entry.
    std::vector<std::string> privatePaths() const;

    // The control socket in `runtimeFolder` of the agent keeping its settings in
    // `settingsFolder`: its name carries a short hash of that folder's path, so that agents with
    // different settings never share a socket, even with one runtime folder.
    static std::string controlSocketFor(const std::string& runtimeFolder,
                                        const std::string& settingsFolder);
};

}  // namespace daridu
