/*
 * Drives ContactsBridge::search against a simulated contact store and checks its answers. It
 * covers how access refusals and errors surface, how each contact becomes a five-key map with a
 * joined and trimmed name, the fifty-result cap with the point where enumeration stops, and how a
 * missing or non-string query is treated. The fixture hands one shared store to the bridge, so a
 * test sets the store's fields and then reads back what the bridge asked of it through
 * enumerations() and accessRequests().
 */
#include "actions/personal/ContactsBridge.hpp"

#include <gtest/gtest.h>

#include "actions/personal/PersonalFixture.hpp"
#include "platform/sim/SimContactStore.hpp"

namespace daridu::test {
namespace {

struct ContactsFixture : ::testing::Test {
    std::shared_ptr<sim::SimContactStore> store = std::make_shared<sim::SimContactStore>();
    // The bridge holds the same store pointer, so changes a test makes to store after construction
    // still reach each search.
    ContactsBridge bridge{store};

    static Contact person(std::string given, std::string family) {
        Contact contact;
        contact.givenName = std::move(given);
        contact.familyName = std::move(family);
        return contact;
    }
    // Reduces a result to its name fields in order. A non-array result comes back as one element
    // holding its JSON in angle brackets, so an unexpected error shows up as a readable mismatch.
    std::vector<std::string> names(const ActionResult& result) {
        std::vector<std::string> found;
        if (!result.isArray()) return {"<" + json(result) + ">"};
        for (const auto& entry : *result.asArray())
            found.push_back(*entry.asMap()->find("name")->asString());
        return found;
    }
};

TEST_F(ContactsFixture, OnlyAnAccessErrorStopsTheSearch) {
    store->contacts = {person("Ada", "Lovelace")};
    // An Error from the access check ends the search before any enumeration, which the empty
    // enumerations() below proves.
    store->access = Error{"no registry"};
    EXPECT_EQ(bridge.search({{"query", "Ada"}}), errorResult("Contacts access denied"));
    EXPECT_TRUE(store->enumerations().empty());
    // A refusal without an error goes on: what the store then refuses shows in its answer.
    store->access = false;
    EXPECT_EQ(names(bridge.search({})), std::vector<std::string>{"Ada Lovelace"});
    // Each search asks for access again, so two searches mean two requests.
    EXPECT_EQ(store->accessRequests(), 2);
}

TEST_F(ContactsFixture, NamesJoinedAndTrimmedOfSpacesAndTabs) {
    const struct {
        const char* given;
        const char* family;
        const char* name;
    } cases[] = {
        {"Ada", "Lovelace", "Ada Lovelace"},
        {"", "Lovelace", "Lovelace"},
        {"Ada", "", "Ada"},
        {"", "", ""},
        {" \tAda", "Lovelace\t ", "Ada Lovelace"},
        {"Ada ", " Lovelace", "Ada   Lovelace"},
        {"Ada\n", "", "Ada\n"},
        {"José", "Núñez", "José Núñez"},
    };
    for (const auto& c : cases) store->contacts.push_back(person(c.given, c.family));
    const auto found = names(bridge.search({}));
    ASSERT_EQ(found.size(), std::size(cases));
    // Only spaces and tabs at the two ends are trimmed. Inner spaces stay, which gives three
    // spaces when each part keeps its own, and a trailing newline survives.
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], cases[i].name) << i;
}

TEST_F(ContactsFixture, ContactMapsInOrderWithTheFirstAddressAndNumber) {
    Contact full = person("Grace", "Hopper");
    full.emailAddresses = {"grace@navy.example", "g.hopper@example.org", "gh@example.net"};
    full.phoneNumbers = {"+1 555 0100", "+1 555 0199"};
    full.organizationName = "US Navy";
    full.jobTitle = "Rear Admiral";
    Contact company;
    company.organizationName = "Acme Corp";
    store->contacts = {full, company};
    // Only the first email and the first phone number appear. A contact with no names still gets
    // every key, with empty strings.
    EXPECT_EQ(json(bridge.search({})),
              R"([{"name":"Grace Hopper","email":"grace@navy.example","phone":"+1 555 0100",)"
              R"("company":"US Navy","title":"Rear Admiral"},)"
              R"({"name":"","email":"","phone":"","company":"Acme Corp","title":""}])");
}

TEST_F(ContactsFixture, AtMostFiftyAndTheEnumerationStopsAtTheFiftyFirst) {
    for (int i = 0; i < 75; ++i) store->contacts.push_back(person("Sam", std::to_string(i)));
    for (int i = 0; i < 10; ++i) store->contacts.push_back(person("Kim", std::to_string(i)));
    // The lower-case "sam" finds the "Sam" contacts, and the store records the query exactly as
    // given.
    const auto sams = names(bridge.search({{"query", "sam"}}));
    ASSERT_EQ(sams.size(), 50u);
    EXPECT_EQ(sams.front(), "Sam 0");
    EXPECT_EQ(sams.back(), "Sam 49");
    EXPECT_EQ(names(bridge.search({{"query", "Kim"}})).size(), 10u);
    const auto enumerations = store->enumerations();
    ASSERT_EQ(enumerations.size(), 2u);
    EXPECT_EQ(enumerations[0].query, "sam");
    // The first search is stopped at the fifty-first visit rather than running through all
    // seventy-five matches. All ten matches are visited for the second search.
    EXPECT_EQ(enumerations[0].visited, 51u);
    EXPECT_EQ(enumerations[1].visited, 10u);
}

TEST_F(ContactsFixture, WithoutAQueryTheFirstFiftyOfTheStore) {
    for (int i = 0; i < 60; ++i) store->contacts.push_back(person("P", std::to_string(i)));
    for (const ActionParams& params :
         {ActionParams{}, ActionParams{{"query", ""}}, ActionParams{{"query", 5}}}) {
        const auto found = names(bridge.search(params));
        ASSERT_EQ(found.size(), 50u);
        EXPECT_EQ(found.back(), "P 49");
        // A missing, empty or non-string query reaches the store as the empty query, which lists
        // contacts in store order.
        EXPECT_EQ(store->enumerations().back().query, "");
    }
}

TEST_F(ContactsFixture, NobodyMatchingIsAnEmptyArrayAndAFailureIsTheStoresText) {
    store->contacts = {person("Ada", "Lovelace")};
    // No match yields an empty array, not an error. An enumeration failure returns the store's
    // error text unchanged.
    EXPECT_EQ(bridge.search({{"query", "Zed"}}), DynamicValue(DynamicArray{}));
    store->enumerationFailure = Error{"The address book backend went away"};
    EXPECT_EQ(bridge.search({{"query", "Ada"}}), errorResult("The address book backend went away"));
}

}  // namespace
}  // namespace daridu::test
