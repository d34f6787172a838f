/*
 * Translates AT-SPI roles into the agent's "AX" role names and chooses, per role, where an
 * element's value comes from. axRoleName folds many AT-SPI roles onto one AX name and falls back
 * to "AXUnknown"; only ATSPI_ROLE_TEXT looks at the multiLine flag, and dependsOnLines reports
 * exactly that role, so a caller knows when the flag matters. valueSource is decided apart from
 * the name, so a role's AX name does not tell whether a value is read.
 */
#include "platform/linux/atspi/AtspiRoles.hpp"

namespace daridu::atspi {

// Every result is a string literal, so the returned view has static storage and never dangles.
// multiLine is ignored for every role except ATSPI_ROLE_TEXT: ENTRY with multiLine true still
// gives "AXTextField".
std::string_view axRoleName(AtspiRole role, bool multiLine) {
    switch (role) {
        case ATSPI_ROLE_APPLICATION:
            return "AXApplication";
        case ATSPI_ROLE_FRAME:
        // Top-level surfaces and choosers all read as windows, so a window search finds dialogs
        // and alerts as well.
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_DIALOG:
        case ATSPI_ROLE_ALERT:
        case ATSPI_ROLE_FILE_CHOOSER:
        case ATSPI_ROLE_COLOR_CHOOSER:
        case ATSPI_ROLE_FONT_CHOOSER:
            return "AXWindow";
        case ATSPI_ROLE_PUSH_BUTTON:
            return "AXButton";
        case ATSPI_ROLE_PUSH_BUTTON_MENU:
            return "AXMenuButton";
        case ATSPI_ROLE_CHECK_BOX:
        // A toggle button carries an on/off state like a check box, so it shares that name.
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return "AXCheckBox";
        case ATSPI_ROLE_RADIO_BUTTON:
            return "AXRadioButton";
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_EDITBAR:
            return "AXTextField";
        case ATSPI_ROLE_TEXT:
            // The one role whose name depends on its line shape: TEXT with multiLine true gives
            // "AXTextArea", with false "AXTextField". Adding another role here means adding it to
            // dependsOnLines too.
            return multiLine ? "AXTextArea" : "AXTextField";
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_TERMINAL:
            return "AXTextArea";
        case ATSPI_ROLE_SPIN_BUTTON:
            return "AXIncrementor";
        case ATSPI_ROLE_COMBO_BOX:
            return "AXPopUpButton";
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
        case ATSPI_ROLE_TEAROFF_MENU_ITEM:
            return "AXMenuItem";
        case ATSPI_ROLE_MENU:
        case ATSPI_ROLE_POPUP_MENU:
            return "AXMenu";
        case ATSPI_ROLE_MENU_BAR:
            return "AXMenuBar";
        case ATSPI_ROLE_LINK:
            return "AXLink";
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
        case ATSPI_ROLE_CAPTION:
        case ATSPI_ROLE_ACCELERATOR_LABEL:
            return "AXStaticText";
        case ATSPI_ROLE_HEADING:
            return "AXHeading";
        case ATSPI_ROLE_IMAGE:
        case ATSPI_ROLE_ICON:
        case ATSPI_ROLE_DESKTOP_ICON:
            return "AXImage";
        // Containers with no control of their own collapse into "AXGroup".
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_GROUPING:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_FORM:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_HEADER:
        case ATSPI_ROLE_FOOTER:
        case ATSPI_ROLE_STATUS_BAR:
        case ATSPI_ROLE_INFO_BAR:
        case ATSPI_ROLE_INTERNAL_FRAME:
        case ATSPI_ROLE_LAYERED_PANE:
        case ATSPI_ROLE_ROOT_PANE:
        case ATSPI_ROLE_OPTION_PANE:
        case ATSPI_ROLE_VIEWPORT:
        case ATSPI_ROLE_LANDMARK:
        case ATSPI_ROLE_ARTICLE:
        case ATSPI_ROLE_BLOCK_QUOTE:
        case ATSPI_ROLE_EMBEDDED:
            return "AXGroup";
        case ATSPI_ROLE_SCROLL_PANE:
            return "AXScrollArea";
        case ATSPI_ROLE_SCROLL_BAR:
            return "AXScrollBar";
        case ATSPI_ROLE_SPLIT_PANE:
            return "AXSplitGroup";
        case ATSPI_ROLE_SEPARATOR:
            return "AXSplitter";
        case ATSPI_ROLE_TOOL_BAR:
            return "AXToolbar";
        case ATSPI_ROLE_PAGE_TAB_LIST:
            return "AXTabGroup";
        case ATSPI_ROLE_PAGE_TAB:
            // A tab is one of a mutually exclusive set, hence the radio-button name rather than a
            // tab name.
            return "AXRadioButton";
        case ATSPI_ROLE_LIST:
        case ATSPI_ROLE_LIST_BOX:
        case ATSPI_ROLE_DESCRIPTION_LIST:
            return "AXList";
        case ATSPI_ROLE_LIST_ITEM:
        case ATSPI_ROLE_TABLE_CELL:
            return "AXCell";
        case ATSPI_ROLE_TABLE:
            return "AXTable";
        case ATSPI_ROLE_TABLE_ROW:
        case ATSPI_ROLE_TREE_ITEM:
            return "AXRow";
        case ATSPI_ROLE_TREE:
        case ATSPI_ROLE_TREE_TABLE:
            return "AXOutline";
        case ATSPI_ROLE_COLUMN_HEADER:
        case ATSPI_ROLE_TABLE_COLUMN_HEADER:
            return "AXColumn";
        case ATSPI_ROLE_SLIDER:
            return "AXSlider";
        case ATSPI_ROLE_PROGRESS_BAR:
            return "AXProgressIndicator";
        case ATSPI_ROLE_LEVEL_BAR:
        case ATSPI_ROLE_RATING:
            return "AXLevelIndicator";
        case ATSPI_ROLE_DOCUMENT_FRAME:
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_EMAIL:
            return "AXWebArea";
        // Any role not listed, including ones newer than this table, lands here instead of
        // failing.
        default:
            return "AXUnknown";
    }
}

// PASSWORD_TEXT is left out of both lists, so it falls to None and a password field's text is
// never read as its value.
ValueSource valueSource(AtspiRole role) {
    switch (role) {
        // Only editable text roles read their text; buttons and labels, which also expose text,
        // stay None.
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_EDITBAR:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_TERMINAL:
            return ValueSource::Text;
        // These roles read a number through the Value interface.
        case ATSPI_ROLE_SLIDER:
        case ATSPI_ROLE_PROGRESS_BAR:
        case ATSPI_ROLE_SPIN_BUTTON:
        case ATSPI_ROLE_SCROLL_BAR:
        case ATSPI_ROLE_LEVEL_BAR:
        case ATSPI_ROLE_DIAL:
            return ValueSource::Number;
        default:
            return ValueSource::None;
    }
}

// True only for ATSPI_ROLE_TEXT, matching the single multiLine branch in axRoleName.
bool dependsOnLines(AtspiRole role) {
    return role == ATSPI_ROLE_TEXT;
}

}  // namespace daridu::atspi
