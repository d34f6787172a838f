#pragma once
// The login item as an XDG autostart entry (~/.config/autostart/tavrin-daridu.desktop).

#include <string>

#include "platform/LoginItems.hpp"

namespace daridu {

class AutostartLoginItems final : public LoginItems {
  public:
    AutostartLoginItems(std::string desktopFile, std::string executable);

    Status status() override;
    bool registerApp() override;
    bool unregisterApp() override;

    static std::string defaultPath();

  private:
    std::string entry() const;

    std::string desktopFile_;
    std::string executable_;
};

}  // namespace daridu
