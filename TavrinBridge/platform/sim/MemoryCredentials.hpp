#pragma once
// The credential kept in memory. It answers reads at once, unless a test holds them back to play
// a store that is slow to answer.

#include <vector>

#include "platform/CredentialStore.hpp"

namespace daridu::sim {

class MemoryCredentials final : public CredentialStore {
  public:
    void read(ReadDone done) override {
        if (holdReads)
            heldReads.push_back(std::move(done));
        else
            done(secret);
    }
    void write(const std::string& s) override { secret = s; }
    void remove() override { secret.reset(); }

    // Answers the reads held back so far with what is stored now.
    void answerHeldReads() {
        auto held = std::move(heldReads);
        heldReads.clear();
        for (auto& done : held) done(secret);
    }

    std::optional<std::string> secret;
    bool holdReads = false;
    std::vector<ReadDone> heldReads;
};

}  // namespace daridu::sim
