// The contacts action against a real Evolution Data Server (scripts/with-eds.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "actions/personal/ContactsBridge.hpp"
#include "base/Json.hpp"
#include "eds/EdsFixture.hpp"
#include "platform/linux/LazyPersonalStores.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu::test {
namespace {

// A store from the agent's module on a session of its own.
std::shared_ptr<ContactStore> freshStore() {
    // Unlike the calendar store, no zone option is passed.
    return std::make_shared<LazyContactStore>(
        std::make_shared<PersonalStoresModule>(moduleDirectory()));
}

std::string vcard(const std::string& given, const std::string& family,
                  const std::string& extra = {}) {
    // FN joins the parts with a space only when both are present, so vcard("", "Lovelace") has FN
    // "Lovelace".
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family + ";" + given + ";;;\r\nFN:" +
           (given.empty() || family.empty() ? given + family : given + " " + family) + "\r\n" +
           extra + "END:VCARD\r\n";
}

std::vector<std::string> names(const ActionResult& result) {
    std::vector<std::string> found;
    // As in the calendar tests, a non-array result becomes a description that the failing check
    // prints.
    if (!result.isArray()) return {"not an array: " + encodeJson(result).value_or("")};
    for (const auto& entry : *result.asArray())
        found.push_back(*entry.asMap()->find("name")->asString());
    return found;
}

TEST(EdsContacts, NameQueryCapAndTheSixProperties) {
    DARIDU_REQUIRE_EDS();
    TestSource people(SourceKind::AddressBook, "People");
    std::vector<std::string> cards;
    // 75 cards, Sam Miller100 to Sam Miller174, which is more than the cap of 50.
    for (int i = 0; i < 75; ++i) cards.push_back(vcard("Sam", "Miller" + std::to_string(100 + i)));
    cards.push_back(vcard("Grace", "Hopper",
                          "EMAIL;TYPE=WORK:grace@navy.example\r\nEMAIL:g.hopper@example.org\r\n"
                          "TEL;TYPE=CELL:+1 555 0100\r\nTEL:+1 555 0199\r\nORG:US Navy\r\n"
                          "TITLE:Rear Admiral\r\n"));
    cards.push_back(vcard("", "Lovelace"));
    cards.push_back("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Acme Corp\r\nORG:Acme Corp\r\nEND:VCARD\r\n");
    people.addContacts(cards);

    ContactsBridge bridge(freshStore());
    // A lower-case query still finds "Sam", so matching ignores case.
    const auto sams = names(bridge.search({{"query", "sam"}}));
    EXPECT_EQ(sams.size(), 50u);
    EXPECT_TRUE(std::all_of(sams.begin(), sams.end(),
                            [](const auto& name) { return name.starts_with("Sam Miller"); }));
    // Grace Hopper has two EMAIL and two TEL lines; only the first of each is reported.
    EXPECT_EQ(encodeJson(bridge.search({{"query", "Hopper"}})),
              R"([{"name":"Grace Hopper","email":"grace@navy.example","phone":"+1 555 0100",)"
              R"("company":"US Navy","title":"Rear Admiral"}])");
    EXPECT_EQ(names(bridge.search({{"query", "lovel"}})), std::vector<std::string>{"Lovelace"});
    // The expected name is empty even though FN holds Acme Corp; the company comes from ORG.
    EXPECT_EQ(encodeJson(bridge.search({{"query", "Acme"}})),
              R"([{"name":"","email":"","phone":"","company":"Acme Corp","title":""}])");
    EXPECT_EQ(bridge.search({{"query", "Nobody Here"}}), DynamicValue(DynamicArray{}));
    // Without a query: the first 50 of every address book.
    EXPECT_EQ(names(bridge.search({})).size(), 50u);
}

// Past one batch: every match once, in the book's order, and the stop is honoured mid-batch.
TEST(EdsContacts, TheStoreHandsOutEveryMatchOnceAndStopsWhenAsked) {
    DARIDU_REQUIRE_EDS();
    TestSource people(SourceKind::AddressBook, "Many");
    std::vector<std::string> cards;
    // 150 cards with distinct family names, so a set of 150 proves no contact was handed out
    // twice.
    for (int i = 0; i < 150; ++i) cards.push_back(vcard("Kim", "Number" + std::to_string(i)));
    people.addContacts(cards);
    auto store = freshStore();
    std::set<std::string> seen;
    int visits = 0;
    ASSERT_TRUE(store->enumerateContacts("Number", [&](Contact&& contact) {
        ++visits;
        seen.insert(contact.familyName);
        return true;
    }));
    EXPECT_EQ(visits, 150);
    EXPECT_EQ(seen.size(), 150u);
    visits = 0;
    // The callback returns false on the 70th visit (++visits makes 70, and 70 < 70 is false), so
    // enumeration stops there. A stop asked for by the callback still counts as success.
    ASSERT_TRUE(store->enumerateContacts("Number", [&](Contact&&) { return ++visits < 70; }));
    EXPECT_EQ(visits, 70);
}

}  // namespace
}  // namespace daridu::test
