#pragma once
// Test sources in the private Evolution Data Server of scripts/with-eds.sh: a calendar, task
// list or address book made for one test (and removed with it), filled through the EDS client
// libraries themselves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/eds/EdsSession.hpp"

namespace daridu::test {

// Skips the test, saying why, when no private EDS was started for it.
#define DARIDU_REQUIRE_EDS()                                                                      \
    do {                                                                                          \
        if (!std::getenv("DARIDU_TEST_EDS"))                                                      \
            GTEST_SKIP() << "no private Evolution Data Server (run through scripts/with-eds.sh)"; \
    } while (false)

enum class SourceKind { Calendar, TaskList, AddressBook };

// One source in the registry, on the "local" backend; removed when destroyed.
class TestSource {
  public:
    TestSource(SourceKind kind, std::string displayName);
    ~TestSource();
    TestSource(const TestSource&) = delete;
    TestSource& operator=(const TestSource&) = delete;

    const std::string& uid() const { return uid_; }
    // Adds iCalendar components (VEVENT/VTODO text) to a calendar or task list.
    void addComponents(const std::vector<std::string>& icalendarTexts);
    // Adds vCards to an address book.
    void addContacts(const std::vector<std::string>& vcards);

    ECalClient* calendarClient() const { return E_CAL_CLIENT(client_.get()); }
    EBookClient* bookClient() const { return E_BOOK_CLIENT(client_.get()); }

  private:
    SourceKind kind_;
    std::string uid_;
    ObjectRef<ESourceRegistry> registry_;
    ObjectRef<ESource> source_;
    ObjectRef<EClient> client_;
};

}  // namespace daridu::test
