#include "platform/Accessibility.hpp"

namespace daridu {
namespace {

// The element NoAccessibility hands out: it stands for nothing, so every use of it fails.
class NoElement final : public AXElement {};

}  // namespace

AXElementHandle NoAccessibility::applicationElement(std::int64_t) {
    return std::make_unique<NoElement>();
}

}  // namespace daridu
