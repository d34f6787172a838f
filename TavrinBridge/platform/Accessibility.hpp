#pragma once
// The system's Accessibility service: reading and driving other applications' user interface
// through their elements (windows, groups, buttons, fields), in the service's own vocabulary
// of "AX" attribute, role and action names.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

// One element of another application's interface. Backends derive their own element from it;
// the handle owns the backend's reference, so releasing it releases the element.
class AXElement {
  public:
    virtual ~AXElement() = default;
    AXElement(const AXElement&) = delete;
    AXElement& operator=(const AXElement&) = delete;

  protected:
    AXElement() = default;
};

using AXElementHandle = std::unique_ptr<AXElement>;

// The attributes the agent reads.
enum class AXAttribute {
    FocusedWindow,
    Windows,
    Children,
    Role,
    Title,
    Value,
    Description,
    Position,
    Size
};

constexpr std::string_view attributeName(AXAttribute attribute) {
    switch (attribute) {
        case AXAttribute::FocusedWindow:
            return "AXFocusedWindow";
        case AXAttribute::Windows:
            return "AXWindows";
        case AXAttribute::Children:
            return "AXChildren";
        case AXAttribute::Role:
            return "AXRole";
        case AXAttribute::Title:
            return "AXTitle";
        case AXAttribute::Value:
            return "AXValue";
        case AXAttribute::Description:
            return "AXDescription";
        case AXAttribute::Position:
            return "AXPosition";
        case AXAttribute::Size:
            return "AXSize";
    }
    return {};
}

// The actions the agent performs.
enum class AXAction { Raise, Press };

constexpr std::string_view actionName(AXAction action) {
    return action == AXAction::Raise ? "AXRaise" : "AXPress";
}

// Screen points, origin at the top left of the main display.
struct AXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const AXPoint&) const = default;
};

struct AXSize {
    double width = 0;
    double height = 0;
    bool operator==(const AXSize&) const = default;
};

// A value of a kind the agent does not use (a number, a range, a URL, ...).
struct AXOtherValue {};

// What an attribute holds: a text, one element, an array of elements, a point or a size.
using AXValue = std::variant<AXOtherValue, std::string, AXElementHandle,
                             std::vector<AXElementHandle>, AXPoint, AXSize>;

class Accessibility : public PlatformService {
  public:
    // Whether this process may use the service, asked without prompting the person.
    virtual bool isTrusted() = 0;
    // Opens the system's settings page where the person lets this process use the service.
    virtual Status openSettingsPage() = 0;
    // The element of the application with that process id. Never null; reading from the
    // element of a process that is not there fails.
    virtual AXElementHandle applicationElement(std::int64_t processId) = 0;
    // Reads one attribute; fails when the element does not have it or cannot be reached.
    virtual Result<AXValue> attribute(const AXElement& element, AXAttribute attribute) = 0;
    virtual Status perform(const AXElement& element, AXAction action) = 0;
    // Writes the element's "AXValue" attribute as a text.
    virtual Status setValue(const AXElement& element, std::string_view text) = 0;
};

// A system without an Accessibility service: never trusted, and every element operation fails.
class NoAccessibility final : public Accessibility {
  public:
    bool isAvailable() const override { return false; }
    bool isTrusted() override { return false; }
    Status openSettingsPage() override { return unavailable(); }
    AXElementHandle applicationElement(std::int64_t) override;
    Result<AXValue> attribute(const AXElement&, AXAttribute) override { return unavailable(); }
    Status perform(const AXElement&, AXAction) override { return unavailable(); }
    Status setValue(const AXElement&, std::string_view) override { return unavailable(); }

  private:
    static Error unavailable() { return Error{"Accessibility is not available on this system"}; }
};

}  // namespace daridu
