/*
 * Loads the JSON object once, at construction, into a map. Object, set and remove change only that
 * map in memory, and synchronize writes the whole map back. lastWritten_ holds the exact text last
 * read or written, so a save that would write the same text does nothing.
 */
#include "platform/linux/DefaultsFile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/Json.hpp"
#include "base/Log.hpp"
#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {

std::string DefaultsFile::defaultPath() {
    return xdg::configHome() + "/" + xdg::kAppFolder + "/defaults.json";
}

DefaultsFile::DefaultsFile(std::string path) : path_(std::move(path)) {
    auto text = readWholeFile(path_);
    if (!text) {
        // A missing file is a first run: it is not marked corrupt, nothing is logged, and the next
        // save writes freely.
        if (text.error().code != ENOENT) {
            corrupt_ = true;
            logLine("Settings file " + path_ + " could not be read (" + text.error().description +
                    "); starting from defaults");
        }
        return;
    }
    auto parsed = parseJson(*text);
    if (!parsed || !parsed->isMap()) {
        corrupt_ = true;
        logLine("Settings file " + path_ + " is not a JSON object; starting from defaults");
        return;
    }
    values_ = std::move(*parsed->asMap());
    lastWritten_ = std::move(*text);
}

std::optional<DynamicValue> DefaultsFile::object(std::string_view key) const {
    const auto* v = values_.find(key);
    if (!v) return std::nullopt;
    return *v;
}

void DefaultsFile::set(std::string_view key, DynamicValue value) {
    values_.set(std::string(key), std::move(value));
}

void DefaultsFile::remove(std::string_view key) {
    values_.erase(key);
}

void DefaultsFile::synchronize() {
    auto text = encodeJsonPretty(DynamicValue(values_));
    if (!text) return;
    text->push_back('\n');
    if (*text == lastWritten_) return;
    const auto slash = path_.rfind('/');
    // A path at the root, or one with no slash, has no folder to make.
    if (slash != std::string::npos && slash > 0) {
        // A folder that cannot be made fails the write below, which says so.
        [[maybe_unused]] const auto made = makeFolders(path_.substr(0, slash), 0700);
    }
    if (corrupt_) {
        // Keep the unreadable file for the person to inspect rather than overwrite it.
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        ::gmtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
        keptCopy_ = path_ + ".corrupt-" + stamp;
        struct stat st {};
        // lstat counts a link as a taken name. Names go stamp, then stamp-1, then stamp-2, until
        // one is free.
        for (int n = 1; ::lstat(keptCopy_.c_str(), &st) == 0; ++n)
            keptCopy_ = path_ + ".corrupt-" + stamp + "-" + std::to_string(n);
        // ENOENT means the file vanished since loading, so there is nothing to keep and the write
        // goes ahead.
        if (std::rename(path_.c_str(), keptCopy_.c_str()) == 0) {
            logLine("Kept the unreadable settings file as " + keptCopy_);
        } else if (errno != ENOENT) {
            // Never replace what could not be kept.
            logLine("Settings not saved: could not keep " + path_ + " (" + std::strerror(errno) +
                    ")");
            keptCopy_.clear();
            return;
        }
        corrupt_ = false;
    }
    // lastWritten_ moves only on success, so a failed write is tried again on the next synchronize
    // even with no change.
    if (writeAtomically(path_, *text, 0600)) lastWritten_ = std::move(*text);
}

}  // namespace daridu
