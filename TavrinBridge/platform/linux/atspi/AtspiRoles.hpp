#pragma once
// AT-SPI roles in the agent's "AX" role vocabulary, and which roles carry a value: the one
// table the Accessibility service on AT-SPI translates through.

#include <atspi/atspi-constants.h>

#include <string_view>

namespace daridu::atspi {

// The "AX" name of an AT-SPI role. `multiLine` tells a text role's two shapes apart (a text
// area against a one-line field); "AXUnknown" for a role the agent has no name for.
std::string_view axRoleName(AtspiRole role, bool multiLine);

// How an element's "AXValue" is read: from its text (editable roles only: buttons implement
// the Text interface too, and their text is their title), from its Value interface (sliders,
// progress bars), or not at all. Password fields are never read.
enum class ValueSource { None, Text, Number };
ValueSource valueSource(AtspiRole role);

// Roles whose one-line and multi-line shapes differ in name (the state set tells them apart).
bool dependsOnLines(AtspiRole role);

}  // namespace daridu::atspi
