// Without Evolution Data Server every personal-data action answers with its access message.

#include <gtest/gtest.h>

#include "actions/personal/CalendarBridge.hpp"
#include "actions/personal/ContactsBridge.hpp"
#include "actions/personal/RemindersBridge.hpp"
#include "base/Json.hpp"
#include "platform/linux/PersonalStores.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

// The session bus connection is process-wide and cached, so this runs in a fresh process whose
// bus address points nowhere.
TEST(EdsAbsent, EveryActionAnswersWithItsAccessMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus")).c_str(), 1);
            auto events = linuxEventStore();
            CalendarBridge calendar(events);
            RemindersBridge reminders(events);
            ContactsBridge contacts(linuxContactStore());
            const auto list = calendar.listEvents({});
            const std::string* listError =
                list.isMap() ? list.asMap()->find("error")->asString() : nullptr;
            const bool ok =
                listError && listError->starts_with("Calendar access error: ") &&
                listError->size() > std::string("Calendar access error: ").size() &&
                calendar.createEvent({}) == errorResult("Calendar access error") &&
                reminders.listReminders({}) == errorResult("Reminders access error") &&
                contacts.search({{"query", "Ada"}}) == errorResult("Contacts access denied");
            if (!ok) std::fprintf(stderr, "%s\n", encodeJson(list).value_or("").c_str());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace daridu::test
