#pragma once
// The Accessibility service over interfaces the test writes as literal tables: a trust flag,
// one element tree per application, and a record of every action and write the agent made.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.hpp"

namespace daridu::sim {

// One element of a literal table: its level (0: a window of the application; a row one level
// deeper than the row before it is that row's child) and its attributes. An absent text is a
// missing attribute.
struct AXRow {
    int level = 0;
    std::string role = {};  // empty: the element has no role
    std::optional<std::string> title = {};
    std::optional<std::string> value = {};
    std::optional<std::string> description = {};
    std::optional<AXPoint> position = {};
    std::optional<AXSize> size = {};
    bool numericValue = false;   // "AXValue" holds a number, not a text
    bool refuseActions = false;  // raising and pressing fail
    bool refuseWrite = false;    // writing "AXValue" fails
};

struct SimAXApplication {
    std::vector<AXRow> rows;
    // Which window (by its place among the level-0 rows) has focus; none: no focused window.
    std::optional<std::size_t> focusedWindow = 0;
    bool windowsReadable = true;  // false: reading "AXWindows" fails
};

class SimAccessibility final : public Accessibility {
  public:
    // An action performed or a value written: "AXRaise", "AXPress" or "AXValue", and the
    // element's title (else its description, else its role).
    struct Call {
        std::string action;
        std::string element;
        std::string value;  // what "AXValue" was set to
        bool operator==(const Call&) const = default;
    };

    bool isTrusted() override { return trusted; }
    Status openSettingsPage() override;
    AXElementHandle applicationElement(std::int64_t processId) override;
    Result<AXValue> attribute(const AXElement& element, AXAttribute attribute) override;
    Status perform(const AXElement& element, AXAction action) override;
    Status setValue(const AXElement& element, std::string_view text) override;

    // Gives the application of that process this interface, replacing any it had.
    void setApplication(std::int64_t processId, SimAXApplication application);
    // Makes the element of row `child` a child of row `parent` too (shared elements, cycles).
    void addChild(std::int64_t processId, std::size_t parentRow, std::size_t childRow);

    std::vector<Call> calls() const;
    int settingsPagesOpened() const;
    std::size_t attributeReads() const;

    std::atomic<bool> trusted = false;

  private:
    struct Tree {
        SimAXApplication application;
        std::vector<std::vector<std::size_t>> children;  // by row
        std::vector<std::size_t> windows;                // rows of level 0
    };
    // The tree and row of an element; row is absent for the application element itself.
    struct Place {
        Tree* tree = nullptr;
        std::optional<std::size_t> row;
    };
    Place find(const AXElement& element);
    std::vector<AXElementHandle> handles(std::int64_t processId,
                                         const std::vector<std::size_t>& rows) const;

    mutable std::mutex mutex_;
    std::map<std::int64_t, Tree> trees_;
    std::vector<Call> calls_;
    int settingsPagesOpened_ = 0;
    std::size_t attributeReads_ = 0;
};

}  // namespace daridu::sim
