// The one table from AT-SPI roles to the agent's "AX" roles, and where a value comes from.

#include <gtest/gtest.h>

#include "platform/linux/atspi/AtspiRoles.hpp"

namespace daridu::atspi {
namespace {

TEST(AtspiRoles, MapsToTheAgentsRoleNames) {
    struct Case {
        AtspiRole role;
        bool multiLine;
        std::string_view ax;
    };
    for (const auto& c : {Case{ATSPI_ROLE_PUSH_BUTTON, false, "AXButton"},
                          Case{ATSPI_ROLE_ENTRY, false, "AXTextField"},
                          Case{ATSPI_ROLE_PASSWORD_TEXT, false, "AXTextField"},
                          Case{ATSPI_ROLE_TEXT, false, "AXTextField"},
                          Case{ATSPI_ROLE_TEXT, true, "AXTextArea"},
                          Case{ATSPI_ROLE_CHECK_BOX, false, "AXCheckBox"},
                          Case{ATSPI_ROLE_COMBO_BOX, false, "AXPopUpButton"},
                          Case{ATSPI_ROLE_MENU_ITEM, false, "AXMenuItem"},
                          Case{ATSPI_ROLE_CHECK_MENU_ITEM, false, "AXMenuItem"},
                          Case{ATSPI_ROLE_LINK, false, "AXLink"},
                          Case{ATSPI_ROLE_LABEL, false, "AXStaticText"},
                          Case{ATSPI_ROLE_IMAGE, false, "AXImage"},
                          Case{ATSPI_ROLE_FRAME, false, "AXWindow"},
                          Case{ATSPI_ROLE_WINDOW, false, "AXWindow"},
                          Case{ATSPI_ROLE_DIALOG, false, "AXWindow"},
                          Case{ATSPI_ROLE_PANEL, false, "AXGroup"},
                          Case{ATSPI_ROLE_FILLER, false, "AXGroup"},
                          Case{ATSPI_ROLE_APPLICATION, false, "AXApplication"},
                          Case{ATSPI_ROLE_SLIDER, false, "AXSlider"},
                          Case{ATSPI_ROLE_INVALID, false, "AXUnknown"}})
        EXPECT_EQ(axRoleName(c.role, c.multiLine), c.ax) << c.ax;
}

// Buttons implement the Text interface too (their text is their title): only editable roles
// give their text as the value, and a password field never does.
TEST(AtspiRoles, OnlyEditableRolesGiveTheirText) {
    EXPECT_EQ(valueSource(ATSPI_ROLE_ENTRY), ValueSource::Text);
    EXPECT_EQ(valueSource(ATSPI_ROLE_TEXT), ValueSource::Text);
    EXPECT_EQ(valueSource(ATSPI_ROLE_PUSH_BUTTON), ValueSource::None);
    EXPECT_EQ(valueSource(ATSPI_ROLE_LABEL), ValueSource::None);
    EXPECT_EQ(valueSource(ATSPI_ROLE_PASSWORD_TEXT), ValueSource::None);
    EXPECT_EQ(valueSource(ATSPI_ROLE_SLIDER), ValueSource::Number);
    EXPECT_EQ(valueSource(ATSPI_ROLE_PROGRESS_BAR), ValueSource::Number);
}

}  // namespace
}  // namespace daridu::atspi
