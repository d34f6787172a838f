#pragma once
// Settings in one flat JSON object in a file, replaced atomically on every change. A file that
// cannot be read or parsed loads as empty and is kept beside the new one on the next save.

#include <string>

#include "platform/DefaultsStore.hpp"

namespace daridu {

class DefaultsFile final : public DefaultsStore {
  public:
    explicit DefaultsFile(std::string path);

    std::optional<DynamicValue> object(std::string_view key) const override;
    void set(std::string_view key, DynamicValue value) override;
    void remove(std::string_view key) override;
    void synchronize() override;

    const std::string& path() const { return path_; }
    // Where an unreadable file was moved aside, once a save has done so.
    const std::string& keptCorruptCopy() const { return keptCopy_; }

    static std::string defaultPath();  // $XDG_CONFIG_HOME/tavrin-daridu/defaults.json

  private:
    std::string path_;
    DynamicMap values_;
    std::string lastWritten_;
    bool corrupt_ = false;
    std::string keptCopy_;
};

}  // namespace daridu
