#include <gtest/gtest.h>

#include <memory>

#include "core/ActionRegistry.hpp"

namespace daridu::test {
namespace {

ActionHandler answering(std::string word) {
    return [word](const ActionParams&) { return DynamicMap{{"ran", DynamicValue(word)}}; };
}

TEST(ActionTable, EveryRowIsFoundByItsIdentityAndByItsString) {
    for (const auto& row : actionTable()) {
        EXPECT_EQ(&actionRow(row.id), &row) << row.action;
        EXPECT_EQ(findAction(row.action), &row) << row.action;
    }
    EXPECT_EQ(actionRow(ActionId::AxReadUi).action, "ax.read_ui");
    EXPECT_EQ(actionRow(ActionId::SystemKeepAwake).action, "system.keep_awake");
    EXPECT_EQ(actionRow(ActionId::InputScroll).action, "input.scroll");
}

TEST(ActionRegistry, FindsTheOperationOfARowAndNothingForOthers) {
    ActionRegistry registry;
    registry.add(ActionId::FilesRead, answering("read"));
    ASSERT_TRUE(registry.contains(ActionId::FilesRead));
    EXPECT_EQ((*registry.find(ActionId::FilesRead))({}), (DynamicMap{{"ran", "read"}}));
    EXPECT_EQ(registry.find(ActionId::FilesList), nullptr);
    EXPECT_EQ(registry.registered(), std::vector<ActionId>{ActionId::FilesRead});
    EXPECT_TRUE(registry.mistakes().empty());
}

TEST(ActionRegistry, KeepsTheMistakesOfAFamily) {
    ActionRegistry registry;
    registry.add(ActionId::FilesRead, answering("first"));
    registry.add(ActionId::FilesRead, answering("second"));
    registry.add(static_cast<ActionId>(200), answering("nowhere"));
    registry.add(ActionId::FilesList, ActionHandler());
    EXPECT_EQ(registry.mistakes(),
              (std::vector<std::string>{"registered twice: files.read",
                                        "not a row of the action table: identity 200",
                                        "no operation given for files.list"}));
    EXPECT_EQ((*registry.find(ActionId::FilesRead))({}), (DynamicMap{{"ran", "second"}}));
    EXPECT_EQ(registry.find(static_cast<ActionId>(200)), nullptr);
    EXPECT_FALSE(registry.contains(ActionId::FilesList));
}

TEST(ActionRegistry, AMemberOperationKeepsItsFamilyAlive) {
    struct Family {
        ActionResult count(const ActionParams&) { return DynamicValue(++calls); }
        ActionResult peek(const ActionParams&) const { return DynamicValue(calls); }
        int calls = 0;
    };
    auto family = std::make_shared<Family>();
    const std::weak_ptr<Family> watch = family;
    ActionRegistry registry;
    registry.add(ActionId::SystemInfo, &Family::count, family);
    registry.add(ActionId::SystemScreenshot, &Family::peek, family);
    family.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ((*registry.find(ActionId::SystemInfo))({}), DynamicValue(1));
    EXPECT_EQ((*registry.find(ActionId::SystemScreenshot))({}), DynamicValue(1));
    registry = {};
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace daridu::test
