// The four personal-data actions answer through their families once the handlers are built.

#include <gtest/gtest.h>

#include "actions/ActionFamilies.hpp"
#include "actions/personal/PersonalFixture.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu::test {
namespace {

ActionResult call(const ActionRegistry& handlers, std::string_view action) {
    return (*handlers.find(findAction(action)->id))({});
}

TEST(PersonalActions, AnswerThroughTheirFamiliesOnThePlatformsStores) {
    sim::SimDesktop desktop;
    Contact ada;
    ada.givenName = "Ada";
    desktop.contactStore->contacts = {ada};
    desktop.eventStore->storedReminders = {{Reminder{"Milk", {}, 0, "Errands", ""}, false}};
    const auto handlers = makeActionHandlers(desktop.platform(), Timings{});
    EXPECT_EQ(json(call(handlers, "calendar.list")), "[]");
    EXPECT_EQ(json(call(handlers, "calendar.create")), R"({"error":"title, start, end required"})");
    EXPECT_EQ(json(call(handlers, "reminders.list")),
              R"([{"title":"Milk","dueDate":"","priority":0,"list":"Errands","notes":""}])");
    EXPECT_EQ(json(call(handlers, "contacts.search")),
              R"([{"name":"Ada","email":"","phone":"","company":"","title":""}])");
    // Both event families ask the one store, each for its own access.
    EXPECT_EQ(desktop.eventStore->eventAccessRequests(), 2);
    EXPECT_EQ(desktop.eventStore->reminderAccessRequests(), 1);
}

}  // namespace
}  // namespace daridu::test
