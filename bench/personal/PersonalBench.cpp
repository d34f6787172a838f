// Time of "calendar.list" over 1,000 events and "contacts.search" over 5,000 contacts in a
// private Evolution Data Server (run through scripts/with-eds.sh): through the whole agent
// (request text in, response text out), through the handler alone, and as the raw EDS query
// on clients already connected (address books in direct-read mode, as the agent opens them).
// The CPU column is the whole process's CPU time (every thread): for the direct-read address
// books that is all the work, whatever else the machine is doing; the calendar queries also
// cost the calendar factory's time, which only the wall-clock column shows.

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "actions/personal/CalendarBridge.hpp"
#include "actions/personal/ContactsBridge.hpp"
#include "base/Json.hpp"
#include "core/BridgeManager.hpp"
#include "platform/linux/eds/EdsContactStore.hpp"
#include "platform/linux/eds/EdsEventStore.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu {
namespace {

// Events start hourly from kWindowStart, so the last, i = 999, starts 999 hours later, 2051222400
// + 3596400 = 2054818800, and ends an hour later, well before kWindowEnd; every count check below
// expects exactly this number.
constexpr int kEvents = 1000;
// Added in batches of 500, so this must stay a multiple of 500 or the remainder is never added.
// One in 50 is a Miller, so the book holds 100 Miller and 4,900 Person family names.
constexpr int kContacts = 5000;
// All bits set, passed as the connect calls' wait-for-connected timeout, which EDS reads as not
// waiting for the backend to be fully connected.
constexpr guint32 kDoNotWait = static_cast<guint32>(-1);
// The events lie in January and February 2035; the window holds all of them.
const DynamicMap kWindow{{"start_date", "2035-01-01T00:00:00Z"},
                         {"end_date", "2035-03-01T00:00:00Z"}};
// The same window as kWindow, in seconds since the epoch: events are placed from here and the raw
// calendar query spans these two values, so they must change together with kWindow's strings.
const time_t kWindowStart = 2051222400;  // 2035-01-01T00:00:00Z
const time_t kWindowEnd = 2056320000;    // 2035-03-01T00:00:00Z
// One contact in 50 has this family name; the other 49 in 50 have the broad one.
constexpr const char* kQuery = "Miller";
// Matches the family names of the 4,900 contacts that are not Millers, "Person1" and so on.
constexpr const char* kBroadQuery = "Person";

// [[noreturn]] lets connectNew end without a return statement. When the call left no GError, or
// one without a message, the line reads "<what>: failed", and the process exits with status 1.
[[noreturn]] void fail(const char* what, GError* error) {
    std::fprintf(stderr, "%s: %s\n", what, error && error->message ? error->message : "failed");
    std::exit(1);
}

// A calendar with 1,000 one-hour events and an address book with 5,000 contacts, made for the
// run and removed after it.
class BenchSources {
  public:
    // Both sources are committed before either is filled; the calendar is filled first, then the
    // book.
    BenchSources() {
        GError* error = nullptr;
        registry_.reset(e_source_registry_new_sync(nullptr, &error));
        if (!registry_) fail("registry", error);
        calendar_ = makeSource("Bench calendar", E_SOURCE_EXTENSION_CALENDAR);
        book_ = makeSource("Bench people", E_SOURCE_EXTENSION_ADDRESS_BOOK);
        fillCalendar();
        fillBook();
    }
    // Errors are ignored here: each removal gets no GError.
    ~BenchSources() {
        for (ESource* source : {calendar_.get(), book_.get()})
            e_source_remove_sync(source, nullptr, nullptr);
    }

    ESourceRegistry* registry() const { return registry_.get(); }

  private:
    // The source gets a fresh uid, is committed under the "local-stub" parent with the "local"
    // backend set on the given extension, and the registry's own object for that uid is returned
    // rather than the scratch one.
    ObjectRef<ESource> makeSource(const char* name, const char* extension) {
        GError* error = nullptr;
        CharsPtr uid(e_util_generate_uid());
        ObjectRef<ESource> scratch(e_source_new_with_uid(uid.get(), nullptr, &error));
        if (!scratch) fail("source", error);
        e_source_set_display_name(scratch.get(), name);
        e_source_set_parent(scratch.get(), "local-stub");
        e_source_backend_set_backend_name(
            E_SOURCE_BACKEND(e_source_get_extension(scratch.get(), extension)), "local");
        if (!e_source_registry_commit_source_sync(registry_.get(), scratch.get(), nullptr, &error))
            fail("commit", error);
        return ObjectRef<ESource>(e_source_registry_ref_source(registry_.get(), uid.get()));
    }

    // The factories learn of a new source a moment after the registry: until then a
    // connection fails with "No such source", so it is tried again for a while.
    template <class Connect>
    static ObjectRef<EClient> connectNew(const char* what, Connect connect) {
        GError* error = nullptr;
        // Up to 100 attempts with 99 pauses of 50 ms between them, so about 5 s before giving up.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (EClient* client = connect(&error)) return ObjectRef<EClient>(client);
            if (attempt < 99) {
                // A GError must be cleared before it is handed out again; the last attempt's error
                // is kept so fail can print it.
                g_clear_error(&error);
                g_usleep(50'000);
            }
        }
        fail(what, error);
    }

    void fillCalendar() {
        GError* error = nullptr;
        auto client = connectNew("calendar", [&](GError** e) {
            return e_cal_client_connect_sync(calendar_.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                             kDoNotWait, nullptr, e);
        });
        GSList* components = nullptr;
        for (int i = 0; i < kEvents; ++i) {
            // For example, i = 2 starts at 2051222400 + 7200, two hours after the window opens.
            const time_t start = kWindowStart + static_cast<time_t>(i) * 3600 * 1;
            // is_date FALSE makes these UTC date-times, so each event is a timed one-hour slot
            // rather than an all-day entry.
            ObjectRef<ICalTime> from(i_cal_time_new_from_timet_with_zone(
                start, FALSE, i_cal_timezone_get_utc_timezone()));
            ObjectRef<ICalTime> to(i_cal_time_new_from_timet_with_zone(
                start + 3600, FALSE, i_cal_timezone_get_utc_timezone()));
            ICalComponent* event = i_cal_component_new_vevent();
            CharsPtr uid(e_util_generate_uid());
            i_cal_component_set_uid(event, uid.get());
            i_cal_component_set_summary(event, ("Meeting " + std::to_string(i)).c_str());
            i_cal_component_set_location(event, "Room 4");
            i_cal_component_set_description(event, "Agenda: the usual points, in the usual order");
            i_cal_component_set_dtstart(event, from.get());
            i_cal_component_set_dtend(event, to.get());
            // Prepending keeps each insertion constant-time and builds the list in reverse order,
            // which does not matter to the server.
            components = g_slist_prepend(components, event);
        }
        ObjectSList owned(components);
        GSList* uids = nullptr;
        // All 1,000 events go in one call; the uids it returns are not needed and are freed at
        // once.
        if (!e_cal_client_create_objects_sync(E_CAL_CLIENT(client.get()), components,
                                              E_CAL_OPERATION_FLAG_NONE, &uids, nullptr, &error))
            fail("events", error);
        g_slist_free_full(uids, g_free);
    }

    void fillBook() {
        GError* error = nullptr;
        auto client = connectNew("address book", [&](GError** e) {
            return e_book_client_connect_sync(book_.get(), kDoNotWait, nullptr, e);
        });
        static const char* kGiven[] = {"Ada",     "Grace",  "Alan",     "Barbara", "Edsger",
                                       "Frances", "Donald", "Margaret", "Niklaus", "Radia"};
        // Ten batches of 500 contacts, each sent in one add call.
        for (int batch = 0; batch < kContacts / 500; ++batch) {
            GSList* contacts = nullptr;
            for (int j = 0; j < 500; ++j) {
                const int i = batch * 500 + j;
                const std::string given = kGiven[i % 10];
                const std::string family = i % 50 == 0 ? std::string(kQuery) + std::to_string(i)
                                                       : "Person" + std::to_string(i);
                // A vCard 3.0 with CRLF line ends; N puts the family name first, then the given
                // name.
                const std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family + ";" +
                                          given + ";;;\r\nFN:" + given + " " + family +
                                          "\r\nEMAIL:" + given + "." + family +
                                          "@example.org\r\nTEL:+1 555 " + std::to_string(1000 + i) +
                                          "\r\nORG:Example Ltd\r\nTITLE:Engineer\r\nEND:VCARD\r\n";
                contacts = g_slist_prepend(contacts, e_contact_new_from_vcard(vcard.c_str()));
            }
            ObjectSList owned(contacts);
            GSList* uids = nullptr;
            if (!e_book_client_add_contacts_sync(E_BOOK_CLIENT(client.get()), contacts,
                                                 E_BOOK_OPERATION_FLAG_NONE, &uids, nullptr,
                                                 &error))
                fail("contacts", error);
            g_slist_free_full(uids, g_free);
        }
    }

    // Declared first, so it is destroyed after the two sources the destructor removes.
    ObjectRef<ESourceRegistry> registry_;
    ObjectRef<ESource> calendar_;
    ObjectRef<ESource> book_;
};

// Set by main before any benchmark runs; connectAll dereferences it without a check.
BenchSources* sources = nullptr;

// Clients of every enabled source of one kind, connected once: what the raw queries run on.
std::vector<ObjectRef<EClient>> connectAll(const char* extension) {
    std::vector<ObjectRef<EClient>> clients;
    // Lists every enabled source of the kind, not only the benchmark's. The calendar count checks
    // therefore cover whatever other calendars the server holds.
    ObjectList listed(e_source_registry_list_enabled(sources->registry(), extension));
    for (GList* link = listed.get(); link; link = link->next) {
        auto* source = static_cast<ESource*>(link->data);
        // extension is a C string, so it is compared by content. Calendars connect through the
        // calendar factory; address books connect in direct-read mode on the registry.
        EClient* client = extension == std::string(E_SOURCE_EXTENSION_CALENDAR)
                              ? e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                          kDoNotWait, nullptr, nullptr)
                              : e_book_client_connect_direct_sync(sources->registry(), source,
                                                                  kDoNotWait, nullptr, nullptr);
        // A source that fails to connect is skipped without a message, and its entries are then
        // absent from the raw counts.
        if (client) clients.emplace_back(client);
    }
    return clients;
}

// The agent's connection: keeps the last text it sent.
class RecordingSocket final : public WebSocketClient {
  public:
    explicit RecordingSocket(std::string* last) : last_(last) {}
    void start() override {}
    // Each sent frame replaces the previous one, and the send reports completion at once with no
    // error.
    void sendText(std::string text, Completion done) override {
        *last_ = std::move(text);
        done(std::nullopt);
    }
    // Never calls back, so no frame arrives through the socket; requests are fed to the manager
    // directly instead.
    void receive(std::function<void(ReceiveOutcome)>) override {}
    void ping(Completion) override {}
    void close(std::uint16_t) override {}

  private:
    std::string* last_;
};

// A paired agent on the simulated desktop whose personal-data stores are the EDS ones.
class Agent {
  public:
    Agent() {
        // These stored settings are written before BridgeManager is built from the platform that
        // holds them.
        desktop_.defaults->values.set("isPaired", true);
        desktop_.defaults->values.set("serverUrl", "ws://127.0.0.1:9/bridge");
        desktop_.defaults->values.set("shareCalendar", true);
        desktop_.defaults->values.set("shareContacts", true);
        BridgeManager::Options options;
        options.platform = desktop_.platform();
        // One session is shared by the calendar store and the contact store.
        auto session = std::make_shared<eds::EdsSession>();
        auto calendar =
            std::make_shared<CalendarBridge>(std::make_shared<eds::EdsEventStore>(session));
        calendar->addActions(options.handlers, calendar);
        auto contacts =
            std::make_shared<ContactsBridge>(std::make_shared<eds::EdsContactStore>(session));
        contacts->addActions(options.handlers, contacts);
        // The sockets write into sent_; sent_ is declared before manager_, so it outlives the
        // manager that owns them.
        options.webSockets = [this](const WebSocketUrl&) {
            return std::make_unique<RecordingSocket>(&sent_);
        };
        manager_ = std::make_unique<BridgeManager>(loop_, std::move(options));
        // Runs only the handlers that are already ready, without blocking, so start-up work is
        // done before the first request.
        loop_.poll();
    }

    // Feeds one request and runs the main loop until its response has gone out.
    const std::string& request(const std::string& text) {
        sent_.clear();
        manager_->handleMessage(text);
        while (sent_.find("\"response\"") == std::string::npos) loop_.run_one();
        return sent_;
    }

    // The handlers as the agent holds them, for the handler-only figures.
    static ActionRegistry handlers() {
        // Builds a separate session and bridges without a BridgeManager, so these figures leave
        // out the protocol and the main loop.
        ActionRegistry handlers;
        auto session = std::make_shared<eds::EdsSession>();
        auto calendar =
            std::make_shared<CalendarBridge>(std::make_shared<eds::EdsEventStore>(session));
        CalendarBridge::addActions(handlers, calendar);
        auto contacts =
            std::make_shared<ContactsBridge>(std::make_shared<eds::EdsContactStore>(session));
        ContactsBridge::addActions(handlers, contacts);
        return handlers;
    }

  private:
    // Declared first, so the manager and the desktop are destroyed before the loop they use.
    boost::asio::io_context loop_;
    sim::SimDesktop desktop_;
    std::string sent_;
    std::unique_ptr<BridgeManager> manager_;
};

std::string requestText(std::string_view action, DynamicMap params) {
    // For example, ("calendar.list", kWindow) becomes a request with id "bench" whose params are
    // the two window dates.
    return *encodeJson(DynamicMap{{"type", "request"},
                                  {"id", "bench"},
                                  {"action", DynamicValue(action)},
                                  {"params", DynamicValue(std::move(params))}});
}

std::size_t count(const ActionResult& result) {
    // Anything that is not an array, an error result included, counts as 0 and so fails the count
    // checks.
    return result.isArray() ? result.asArray()->size() : 0;
}

void CalendarListHandler(benchmark::State& state) {
    auto handlers = Agent::handlers();
    const ActionParams params(kWindow);
    // Checked once, outside the timed loop, before any figures are taken.
    if (count((*handlers.find(ActionId::CalendarList))(params)) != kEvents)
        return state.SkipWithError("the window does not hold the 1,000 events");
    for (auto _ : state)
        benchmark::DoNotOptimize(count((*handlers.find(ActionId::CalendarList))(params)));
}

// Connections are made once, before timing, so only the instance expansion is measured.
void CalendarListRaw(benchmark::State& state) {
    const auto clients = connectAll(E_SOURCE_EXTENSION_CALENDAR);
    auto countInstance = [](ICalComponent*, ICalTime*, ICalTime*, gpointer data, GCancellable*,
                            GError**) -> gboolean {
        ++*static_cast<std::size_t*>(data);
        return TRUE;
    };
    for (auto _ : state) {
        std::size_t instances = 0;
        for (const auto& client : clients)
            e_cal_client_generate_instances_sync(E_CAL_CLIENT(client.get()), kWindowStart,
                                                 kWindowEnd, nullptr, countInstance, &instances);
        // Checked in every timed iteration, since the instances are counted anyway.
        if (instances != kEvents) return state.SkipWithError("not the 1,000 events");
    }
}

void ContactsSearchHandler(benchmark::State& state, const char* query) {
    auto handlers = Agent::handlers();
    const ActionParams params{{"query", query}};
    // The check needs exactly 50 results for each of the three queries, though even the narrowest
    // query, "Miller", has 100 matching family names in the book.
    if (count((*handlers.find(ActionId::ContactsSearch))(params)) != 50)
        return state.SkipWithError("not 50 contacts");
    for (auto _ : state)
        benchmark::DoNotOptimize(count((*handlers.find(ActionId::ContactsSearch))(params)));
}

// The plain query for every match, on the same direct-read clients the agent uses.
void ContactsSearchRawQuery(benchmark::State& state, const char* query) {
    const auto clients = connectAll(E_SOURCE_EXTENSION_ADDRESS_BOOK);
    // When nameQueryExpression gives an empty expression, the any-field contains-empty expression
    // stands in, which matches every contact.
    std::string sexp = eds::EdsContactStore::nameQueryExpression(query);
    if (sexp.empty()) sexp = "(contains \"x-evolution-any-field\" \"\")";
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& client : clients) {
            GSList* contacts = nullptr;
            // Errors are not checked here, and found goes unverified.
            e_book_client_get_contacts_sync(E_BOOK_CLIENT(client.get()), sexp.c_str(), &contacts,
                                            nullptr, nullptr);
            found += g_slist_length(contacts);
            // The list holds one reference per contact, dropped here along with the list.
            g_slist_free_full(contacts, g_object_unref);
        }
        benchmark::DoNotOptimize(found);
    }
}

void CalendarListAgent(benchmark::State& state) {
    Agent agent;
    const std::string text = requestText("calendar.list", kWindow);
    // The warm-up request also checks for an error; on error a second request supplies the text
    // for the skip message.
    if (agent.request(text).find("\"error\"") != std::string::npos)
        return state.SkipWithError(agent.request(text).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(agent.request(text).size());
}

void ContactsSearchAgent(benchmark::State& state, const char* query) {
    Agent agent;
    const std::string text = requestText("contacts.search", {{"query", query}});
    if (agent.request(text).find("\"error\"") != std::string::npos)
        return state.SkipWithError(agent.request(text).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(agent.request(text).size());
}

// MeasureProcessCPUTime makes the CPU column cover every thread of the process.
BENCHMARK(CalendarListAgent)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CalendarListHandler)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CalendarListRaw)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// BENCHMARK_CAPTURE names the run "ContactsSearchAgent/every" and passes "" as the query.
BENCHMARK_CAPTURE(ContactsSearchAgent, every, "")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchHandler, every, "")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchRawQuery, every, "")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchAgent, name, kQuery)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchHandler, name, kQuery)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchAgent, broad, kBroadQuery)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchHandler, broad, kBroadQuery)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchRawQuery, broad, kBroadQuery)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContactsSearchRawQuery, name, kQuery)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daridu

int main(int argc, char** argv) {
    // Nothing is created when the variable is missing; the process only prints how to run it and
    // returns 1.
    if (!std::getenv("DARIDU_TEST_EDS")) {
        std::fprintf(stderr,
                     "run through scripts/with-eds.sh: it starts a private Evolution "
                     "Data Server for the benchmark's calendar and contacts\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Created after the flags are parsed and before any benchmark runs. It lives on main's stack,
    // so both sources are removed at return, after Shutdown.
    daridu::BenchSources made;
    daridu::sources = &made;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
