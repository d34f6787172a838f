// The agent program itself links none of the libraries of the backends it loads on first use
// (GIO, Evolution Data Server and what they bring): read from the libraries its ELF file names
// as needed (DT_NEEDED), without running the program or the dynamic loader.

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace daridu::testing {
namespace {

template <class T>
bool readAt(const std::string& file, std::uint64_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// The DT_NEEDED names of a 64-bit ELF file; an empty list when it has none or is not one.
std::vector<std::string> neededLibraries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    std::vector<std::string> needed;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic{};
        if (!readAt(file, header.e_shoff + std::uint64_t{i} * header.e_shentsize, dynamic) ||
            dynamic.sh_type != SHT_DYNAMIC)
            continue;
        Elf64_Shdr strings{};
        if (!readAt(file, header.e_shoff + std::uint64_t{dynamic.sh_link} * header.e_shentsize,
                    strings))
            return {};
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            if (!readAt(file, dynamic.sh_offset + at, entry) || entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size) continue;
            const std::uint64_t name = strings.sh_offset + entry.d_un.d_val;
            if (name < file.size()) needed.emplace_back(file.c_str() + name);
        }
    }
    return needed;
}

TEST(AgentLinkage, TheAgentLinksNoneOfItsModulesLibraries) {
    const auto needed = neededLibraries(DARIDU_AGENT_PATH);
    ASSERT_FALSE(needed.empty()) << "no DT_NEEDED entries read from " << DARIDU_AGENT_PATH;
    // The C++ runtime is there, so the list was read.
    EXPECT_TRUE(std::any_of(needed.begin(), needed.end(),
                            [](const std::string& name) { return name.starts_with("libc.so"); }));
    for (const std::string& name : needed) {
        for (const char* forbidden : {"libglib-", "libgio-", "libgobject-", "libgmodule-",
                                      "libecal-", "libebook-", "libedataserver-", "libical",
                                      "libsoup-", "libnss3", "libicu", "libkrb5", "libprotobuf"})
            EXPECT_FALSE(name.starts_with(forbidden)) << name;
    }
}

}  // namespace
}  // namespace daridu::testing
