#pragma once
// The pairing credential as the manager knows it: held, none, or not known yet because the
// secure store has not answered the read made at start. Any assignment (a pairing, an unpair)
// makes it known, and a store answer that comes after that is no longer taken.

#include <optional>
#include <string>

namespace daridu {

class CredentialSlot {
  public:
    CredentialSlot& operator=(std::optional<std::string> value) {
        value_ = std::move(value);
        known_ = true;
        return *this;
    }
    void reset() { *this = std::nullopt; }
    // The store is being read: nothing may be saved over what it holds until it answers.
    void markUnknown() {
        value_.reset();
        known_ = false;
    }

    bool known() const { return known_; }
    const std::optional<std::string>& value() const { return value_; }
    explicit operator bool() const { return value_.has_value(); }
    const std::string& operator*() const { return *value_; }
    std::string value_or(std::string fallback) const { return value_.value_or(fallback); }

  private:
    std::optional<std::string> value_;
    bool known_ = true;
};

}  // namespace daridu
