/*
 * Reads a process's /proc files by pid for memory and CPU figures. Each call opens its file
 * afresh, so every figure is a snapshot taken at the moment of the call.
 */
#include "ProcessFigures.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace daridu::bench {

std::optional<MemoryFigures> memoryOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // nullopt when the status file cannot be opened. Keys absent from it leave their field at 0,
    // and values stay in the kB units the file prints.
    if (!status) return std::nullopt;
    MemoryFigures figures;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        long value = 0;
        fields >> key >> value;
        if (key == "VmRSS:") figures.rssKiB = value;
        if (key == "VmHWM:") figures.peakKiB = value;
        if (key == "RssAnon:") figures.anonKiB = value;
        if (key == "RssFile:") figures.fileKiB = value;
    }
    return figures;
}

std::vector<std::pair<std::string, long>> residentByMapping(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> byName;
    std::string line, name;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // Each Rss: line adds to the name set by the latest mapping header, so all mappings of one
        // file sum into one entry.
        if (first == "Rss:") {
            long kib = 0;
            fields >> kib;
            byName[name] += kib;
        } else if (first.find('-') != std::string::npos && !first.ends_with(':')) {
            // "start-end perms offset dev inode [path]"
            std::string skip;
            for (int i = 0; i < 4; ++i) fields >> skip;
            name.clear();
            std::getline(fields >> std::ws, name);
            if (name.empty()) name = "[anon]";
            // Only the base name is kept, so /usr/lib/libc.so.6 becomes libc.so.6, and files
            // sharing a base name in different folders are merged.
            if (name.find('/') != std::string::npos) name = name.substr(name.rfind('/') + 1);
        }
    }
    std::vector<std::pair<std::string, long>> sorted(byName.begin(), byName.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

std::optional<std::chrono::microseconds> cpuTimeOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    // Fields after the command name (which may hold spaces) start at state, field 3;
    // utime and stime are fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stoll(field);
        if (index == 15) stime = std::stoll(field);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // Clock ticks to microseconds: 250 ticks at 100 ticks per second give 2,500,000 us.
    return std::chrono::microseconds((utime + stime) * 1'000'000 / ticks);
}

}  // namespace daridu::bench
