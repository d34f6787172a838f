/*
 * Keeps the paired agents in a vector that mirrors one JSON file in the folder. The constructor
 * loads the file, pairNew and forget change the vector and rewrite the whole file through save,
 * and userFor answers from memory alone. Credentials come from OpenSSL's random source, and only
 * their SHA-256 hex digests are kept, so a credential is recognised only by hashing it again.
 */
#include "PairedAgents.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <date/date.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/Json.hpp"
#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu::devservice {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte becomes two lower-case digits, high nibble first: 0xA7 gives "a7", so 32 bytes
        // make 64 characters.
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xf]);
    }
    return out;
}

std::optional<std::string> randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    // RAND_bytes signals success with 1; on any other result the buffer is not used and the caller
    // reports the failure.
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) return std::nullopt;
    return hex(buffer.data(), buffer.size());
}

std::string nowIso8601() {
    return date::format("%FT%TZ",
                        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// A missing key and a value that is not a string both read as an empty string.
std::string stringMember(const DynamicMap& map, std::string_view key) {
    const auto* v = map.find(key);
    return v && v->asString() ? *v->asString() : std::string();
}

}  // namespace

PairedAgents::PairedAgents(std::string folder) : folder_(std::move(folder)) {
    const auto text = readWholeFile(file());
    if (!text) {
        // A file that does not exist yet is the normal first run and is not a problem; any other
        // read failure goes into loadProblem_, and the list starts empty.
        if (text.error().code != ENOENT) loadProblem_ = file() + ": " + text.error().description;
        return;
    }
    const auto parsed = parseJson(*text);
    const DynamicValue* list =
        parsed && parsed->asMap() ? parsed->asMap()->find("agents") : nullptr;
    if (!list || !list->asArray()) {
        loadProblem_ = file() + " does not read as a list of agents";
        return;
    }
    for (const auto& item : *list->asArray()) {
        if (!item.asMap()) continue;
        Agent agent{stringMember(*item.asMap(), "userId"),
                    stringMember(*item.asMap(), "credentialSha256"),
                    stringMember(*item.asMap(), "pairedAt")};
        // Entries whose digest is not 64 characters long (a SHA-256 digest in hex) are skipped, so
        // malformed entries never take part in lookups.
        if (agent.credentialSha256.size() == 64) agents_.push_back(std::move(agent));
    }
}

std::string PairedAgents::defaultFolder() {
    return xdg::dataHome() + "/tavrin-daridu-devservice";
}

std::string PairedAgents::sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
}

std::optional<PairedAgents::Pairing> PairedAgents::pairNew(std::string& problem) {
    const auto credential = randomHex(32);
    const auto user = randomHex(4);
    if (!credential || !user) {
        problem = "no secure random numbers";
        return std::nullopt;
    }
    // The agent is added before saving so that save writes it; if saving fails it is removed
    // again, so memory and file still match.
    agents_.push_back({"dev-" + *user, sha256Hex(*credential), nowIso8601()});
    if (auto failed = save()) {
        agents_.pop_back();
        problem = *failed;
        return std::nullopt;
    }
    return Pairing{"dev-" + *user, *credential};
}

std::optional<std::string> PairedAgents::userFor(std::string_view credential) const {
    if (credential.empty()) return std::nullopt;
    const std::string digest = sha256Hex(credential);
    // CRYPTO_memcmp takes the same time wherever the bytes differ; every kept digest is 64
    // characters, the same length as the one compared.
    for (const auto& agent : agents_)
        if (CRYPTO_memcmp(agent.credentialSha256.data(), digest.data(), digest.size()) == 0)
            return agent.userId;
    return std::nullopt;
}

bool PairedAgents::forget(std::string_view credential) {
    const std::string digest = sha256Hex(credential);
    const auto before = agents_.size();
    std::erase_if(agents_, [&](const Agent& a) { return a.credentialSha256 == digest; });
    if (agents_.size() == before) return false;
    save();
    return true;
}

std::optional<std::string> PairedAgents::save() const {
    if (auto made = makeFolders(folder_, 0700); !made) return made.error().description;
    ::chmod(folder_.c_str(), 0700);
    DynamicArray list;
    for (const auto& agent : agents_)
        list.emplace_back(DynamicMap{{"userId", DynamicValue(agent.userId)},
                                     {"credentialSha256", DynamicValue(agent.credentialSha256)},
                                     {"pairedAt", DynamicValue(agent.pairedAt)}});
    const auto text = encodeJsonPretty(DynamicValue(DynamicMap{{"agents", std::move(list)}}));
    if (auto written = writeAtomically(file(), *text + "\n", 0600); !written)
        return written.error().description;
    return std::nullopt;
}

}  // namespace daridu::devservice
