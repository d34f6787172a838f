#include "core/BridgeSnapshot.hpp"

namespace daridu {

Field shareField(Toggle toggle) {
    return static_cast<Field>(static_cast<int>(Field::ShareMail) + static_cast<int>(toggle));
}

std::string_view fieldName(Field field) {
    switch (field) {
        case Field::IsConnected:
            return "isConnected";
        case Field::IsPaired:
            return "isPaired";
        case Field::PairingCode:
            return "pairingCode";
        case Field::ServerUrl:
            return "serverUrl";
        case Field::IsActive:
            return "isActive";
        case Field::LastAction:
            return "lastAction";
        case Field::UnrestrictedMode:
            return "unrestrictedMode";
        case Field::KeepAwake:
            return "keepAwake";
        case Field::LaunchAtLogin:
            return "launchAtLogin";
        case Field::UserId:
            return "userId";
        default:
            break;
    }
    const int share = static_cast<int>(field) - static_cast<int>(Field::ShareMail);
    return toggleKey(static_cast<Toggle>(share));
}

DynamicValue BridgeSnapshot::value(Field field) const {
    switch (field) {
        case Field::IsConnected:
            return isConnected;
        case Field::IsPaired:
            return isPaired;
        case Field::PairingCode:
            return pairingCode;
        case Field::ServerUrl:
            return serverUrl;
        case Field::IsActive:
            return isActive;
        case Field::LastAction:
            return lastAction;
        case Field::UnrestrictedMode:
            return unrestrictedMode;
        case Field::KeepAwake:
            return keepAwake;
        case Field::LaunchAtLogin:
            return launchAtLogin;
        case Field::UserId:
            return userId ? DynamicValue(*userId) : DynamicValue();
        default:
            break;
    }
    return shares[static_cast<std::size_t>(field) - static_cast<std::size_t>(Field::ShareMail)];
}

DynamicMap BridgeSnapshot::toMap() const {
    DynamicMap map;
    map.reserve(kFieldCount);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        map.set(std::string(fieldName(field)), value(field));
    }
    return map;
}

FieldSet BridgeSnapshot::differences(const BridgeSnapshot& a, const BridgeSnapshot& b) {
    FieldSet changed;
    const auto mark = [&](Field field, bool differs) {
        if (differs) changed.add(field);
    };
    mark(Field::IsConnected, a.isConnected != b.isConnected);
    mark(Field::IsPaired, a.isPaired != b.isPaired);
    mark(Field::PairingCode, a.pairingCode != b.pairingCode);
    mark(Field::ServerUrl, a.serverUrl != b.serverUrl);
    mark(Field::IsActive, a.isActive != b.isActive);
    mark(Field::LastAction, a.lastAction != b.lastAction);
    for (const Toggle toggle : kAllToggles)
        mark(shareField(toggle), a.share(toggle) != b.share(toggle));
    mark(Field::UnrestrictedMode, a.unrestrictedMode != b.unrestrictedMode);
    mark(Field::KeepAwake, a.keepAwake != b.keepAwake);
    mark(Field::LaunchAtLogin, a.launchAtLogin != b.launchAtLogin);
    mark(Field::UserId, a.userId != b.userId);
    return changed;
}

}  // namespace daridu
