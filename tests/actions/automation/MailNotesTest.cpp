// The mail and notes families' scripts, byte for byte, and their answers on the sim engine.

#include <gtest/gtest.h>

#include "actions/automation/MailBridge.hpp"
#include "actions/automation/NotesBridge.hpp"
#include "actions/automation/SystemFixture.hpp"
#include "support/LogCapture.hpp"

namespace daridu::test {
namespace {

using D = AppleEventDescriptor;

// The single failure text every Mail action gives, whether its script errors, outlasts its limit
// or cannot run. errorResult wraps it in a map, and kFailureList wraps that map once more for the
// list actions.
const std::string kNotResponding = "Mail not responding. Try quitting and reopening Mail.";

// One simulated desktop whose script engine both bridges reach through one shared ScriptRunner, so
// sources() lists the scripts of Mail and Notes in the order they ran. desktop is declared first,
// so its engine exists when the initializer list builds the runner from it.
struct MailOn {
    MailOn()
        : scripts(std::make_shared<ScriptRunner>(desktop.scriptEngine, shortScriptTimings())),
          mail(scripts, shortScriptTimings()),
          notes(scripts, shortScriptTimings()) {}

    // Every script source the sim engine has received, in order; a fixture that ran nothing gives
    // an empty vector.
    std::vector<std::string> sources() const { return desktop.scriptEngine->sources(); }

    sim::SimDesktop desktop;
    std::shared_ptr<ScriptRunner> scripts;
    MailBridge mail;
    NotesBridge notes;
};

using MailOperation = ActionResult (MailBridge::*)(const ActionParams&);

// Each body brings its own eight-space indent and its trailing newline, while the closing lines
// get none, matching the bridge's output byte for byte.
std::string inMail(const std::string& body) {
    return "with timeout of 15 seconds\n    tell application \"Mail\"\n" + body +
           "    end tell\nend timeout";
}

// ref is the reference text already quoted and escaped, e.g. inbox or mailbox "X" of account "Y".
// limit is the decimal text the bridge chose. The script returns an empty list when the mailbox is
// empty, clamps fetchCount to the message count, and leaves acctName as "" if looking up the
// account fails.
std::string recentScript(const std::string& ref, const std::string& limit) {
    return inMail(
        "        set results to {}\n"
        "        set msgCount to count of messages of " +
        ref +
        "\n"
        "        if msgCount is 0 then return results\n"
        "        set fetchCount to " +
        limit +
        "\n"
        "        if fetchCount > msgCount then set fetchCount to msgCount\n"
        "        repeat with i from 1 to fetchCount\n"
        "            set m to message i of " +
        ref +
        "\n"
        "            set acctName to \"\"\n"
        "            try\n"
        "                set acctName to name of account of mailbox of m\n"
        "            end try\n"
        "            set end of results to {|id|:id of m, |subject|:subject of m, |sender|:sender "
        "of m, |date|:date received of m as string, |read|:read status of m, "
        "|account|:acctName}\n"
        "        end repeat\n"
        "        return results\n");
}

// The id goes in unquoted as a number, e.g. 4711 in read_inbox, while ref is quoted the same way
// as in recentScript.
std::string readScript(const std::string& ref, const std::string& id) {
    return inMail("        set m to first message of " + ref + " whose id is " + id +
                  "\n"
                  "        set acctName to \"\"\n"
                  "        try\n"
                  "            set acctName to name of account of mailbox of m\n"
                  "        end try\n"
                  "        return {|id|:id of m, |subject|:subject of m, |sender|:sender of m, "
                  "|date|:date received of m as string, |body|:content of m, |read|:read status "
                  "of m, |account|:acctName}\n");
}

// days sets cutoffEnd and daysFrom sets cutoffStart, counted back from the current date. The query
// is spliced twice, into the subject and sender tests, and condition is kOnlyEnd or kWindow.
// Counting stops once hitCount reaches limit.
std::string searchScript(const std::string& ref, const std::string& query, const std::string& limit,
                         const std::string& days, const std::string& daysFrom,
                         const std::string& condition) {
    return inMail(
        "        set results to {}\n"
        "        set hitCount to 0\n"
        "        set cutoffEnd to (current date) - (" +
        days +
        " * days)\n"
        "        set cutoffStart to (current date) - (" +
        daysFrom +
        " * days)\n"
        "        set matches to (messages of " +
        ref + " whose (subject contains \"" + query + "\" or sender contains \"" + query +
        "\") and " + condition +
        ")\n"
        "        repeat with m in matches\n"
        "            if hitCount >= " +
        limit +
        " then exit repeat\n"
        "            set acctName to \"\"\n"
        "            try\n"
        "                set acctName to name of account of mailbox of m\n"
        "            end try\n"
        "            set end of results to {|id|:id of m, |subject|:subject of m, |sender|:sender "
        "of m, |date|:date received of m as string, |read|:read status of m, "
        "|account|:acctName, |mailbox|:name of mailbox of m}\n"
        "            set hitCount to hitCount + 1\n"
        "        end repeat\n"
        "        return results\n");
}

// Used when days_from is 0, the default, or negative, as with -2 in search_negative_days_from:
// only the lower age bound applies.
const std::string kOnlyEnd = "date received > cutoffEnd";
// With days 30 and days_from 7, only messages received between 30 and 7 days ago match.
const std::string kWindow = "date received > cutoffEnd and date received < cutoffStart";

// Every quoting character: both quotes, backslash, line feed, tab and text beyond ASCII; only
// backslashes and double quotes are escaped in mail scripts.
const std::string kAwkward = "a'b\"c\\d\ne\tf é";
// Only the double quote and the backslash gain a backslash; the single quote, line feed, tab and é
// pass through raw.
const std::string kAwkwardEscaped = "a'b\\\"c\\\\d\ne\tf é";

// name becomes the gtest parameter name through the INSTANTIATE lambda, so each must be unique and
// made only of letters, digits and underscores.
struct MailScriptCase {
    const char* name;
    MailOperation operation;
    ActionParams params;
    std::string expected;
};

class MailScript : public ::testing::TestWithParam<MailScriptCase> {};

TEST_P(MailScript, IsGeneratedExactly) {
    const auto& c = GetParam();
    // A fresh fixture per case means the engine records just this operation's scripts, so the
    // one-element comparison proves that exactly one script ran.
    MailOn on;
    (void)(on.mail.*c.operation)(c.params);
    EXPECT_EQ(on.sources(), std::vector<std::string>{c.expected});
}

// Limits default to 20 and are capped at 50, as 500 gives 50. A limit given as text falls back to
// the default, and a negative integer is kept. An account alone means its mailbox "Inbox", and a
// mailbox alone is used without an account for list and search. readMessage ignores a mailbox
// given without an account and reads the inbox.
INSTANTIATE_TEST_SUITE_P(
    Mail, MailScript,
    ::testing::Values(
        MailScriptCase{
            "accounts",
            &MailBridge::listAccounts,
            {},
            inMail("        set results to {}\n"
                   "        repeat with acct in accounts\n"
                   "            set acctName to name of acct\n"
                   "            set acctEmail to email addresses of acct\n"
                   "            set acctType to account type of acct as string\n"
                   "            set boxes to {}\n"
                   "            repeat with mb in mailboxes of acct\n"
                   "                set end of boxes to name of mb\n"
                   "            end repeat\n"
                   "            set end of results to {|name|:acctName, |email|:acctEmail, "
                   "|type|:acctType, |mailboxes|:boxes}\n"
                   "        end repeat\n"
                   "        return results\n")},
        MailScriptCase{
            "list_inbox_default_limit", &MailBridge::listRecent, {}, recentScript("inbox", "20")},
        MailScriptCase{"list_limit_capped",
                       &MailBridge::listRecent,
                       {{"limit", 500}},
                       recentScript("inbox", "50")},
        MailScriptCase{"list_limit_text_is_default",
                       &MailBridge::listRecent,
                       {{"limit", "10"}},
                       recentScript("inbox", "20")},
        MailScriptCase{"list_limit_negative_kept",
                       &MailBridge::listRecent,
                       {{"limit", -3}},
                       recentScript("inbox", "-3")},
        MailScriptCase{
            "list_account_and_mailbox",
            &MailBridge::listRecent,
            {{"account", kAwkward}, {"mailbox", "Arch\"ive"}, {"limit", 5}},
            recentScript("mailbox \"Arch\\\"ive\" of account \"" + kAwkwardEscaped + "\"", "5")},
        MailScriptCase{"list_account_only",
                       &MailBridge::listRecent,
                       {{"account", "Work"}},
                       recentScript("mailbox \"Inbox\" of account \"Work\"", "20")},
        MailScriptCase{"list_mailbox_only",
                       &MailBridge::listRecent,
                       {{"mailbox", "Sent\\"}},
                       recentScript("mailbox \"Sent\\\\\"", "20")},
        MailScriptCase{
            "read_inbox", &MailBridge::readMessage, {{"id", 4711}}, readScript("inbox", "4711")},
        MailScriptCase{"read_mailbox_without_account_is_inbox",
                       &MailBridge::readMessage,
                       {{"id", 1}, {"mailbox", "Archive"}},
                       readScript("inbox", "1")},
        MailScriptCase{"read_account_and_mailbox",
                       &MailBridge::readMessage,
                       {{"id", 1}, {"mailbox", "Archive"}, {"account", "Home"}},
                       readScript("mailbox \"Archive\" of account \"Home\"", "1")},
        MailScriptCase{
            "send",
            &MailBridge::sendMessage,
            {{"to", "a\"b@example.com"}, {"subject", kAwkward}, {"body", "line1\nline2 \\"}},
            inMail("        set newMsg to make new outgoing message with properties {subject:\"" +
                   kAwkwardEscaped +
                   "\", content:\"line1\nline2 \\\\\", visible:false}\n"
                   "        tell newMsg\n"
                   "            make new to recipient at end of to recipients with properties "
                   "{address:\"a\\\"b@example.com\"}\n"
                   "        end tell\n"
                   "        send newMsg\n"
                   "        return {|success|:true}\n")},
        MailScriptCase{
            "send_from_account",
            &MailBridge::sendMessage,
            {{"to", "x@example.com"}, {"subject", "S"}, {"body", "B"}, {"account", "W\"k"}},
            inMail("        set acct to first account whose name is \"W\\\"k\"\n"
                   "        set newMsg to make new outgoing message with properties "
                   "{subject:\"S\", content:\"B\", visible:false, sender:first email address "
                   "of acct}\n"
                   "        tell newMsg\n"
                   "            make new to recipient at end of to recipients with properties "
                   "{address:\"x@example.com\"}\n"
                   "        end tell\n"
                   "        send newMsg\n"
                   "        return {|success|:true}\n")},
        MailScriptCase{"search_defaults",
                       &MailBridge::searchMessages,
                       {{"query", kAwkward}},
                       searchScript("inbox", kAwkwardEscaped, "20", "30", "0", kOnlyEnd)},
        MailScriptCase{
            "search_window",
            &MailBridge::searchMessages,
            {{"query", "q"}, {"days", 30}, {"days_from", 7}, {"limit", 99}, {"mailbox", "Archive"}},
            searchScript("mailbox \"Archive\"", "q", "50", "30", "7", kWindow)},
        MailScriptCase{
            "search_negative_days_from",
            &MailBridge::searchMessages,
            {{"query", "q"}, {"days_from", -2}, {"account", "A"}},
            searchScript("mailbox \"Inbox\" of account \"A\"", "q", "20", "30", "-2", kOnlyEnd)}),
    [](const auto& info) { return info.param.name; });

// The record a Mail list or read script would return for one message; messageValue is what the
// bridge must turn it into.
D message(int id) {
    return D::userRecord({{"id", D::integer(id)},
                          {"subject", D::text("Hi")},
                          {"sender", D::text("a@example.com")},
                          {"date", D::text("Monday, 1 January 2024 at 09:00:00")},
                          {"read", D::boolean(false)},
                          {"account", D::text("Work")}});
}

// A user record converts to a map with one key, "usrf", whose array alternates labels and values
// in record order.
DynamicValue messageValue(int id) {
    return DynamicMap{{"usrf", DynamicArray{"id", id, "subject", "Hi", "sender", "a@example.com",
                                            "date", "Monday, 1 January 2024 at 09:00:00", "read",
                                            false, "account", "Work"}}};
}

struct MailAnswerCase {
    const char* name;
    MailOperation operation;
    ActionParams params;
    std::optional<ScriptExecution> answer;  // none: the script outlasts its limit
    DynamicValue expected;
};

class MailAnswer : public ::testing::TestWithParam<MailAnswerCase> {};

// Either the engine answers with the case's execution, or hold() keeps the script running past its
// short limit so the bridge gives up.
TEST_P(MailAnswer, IsPassedOnOrReplacedByTheFailure) {
    const auto& c = GetParam();
    MailOn on;
    if (c.answer)
        on.desktop.scriptEngine->answer(*c.answer);
    else
        on.desktop.scriptEngine->hold();
    EXPECT_EQ((on.mail.*c.operation)(c.params), c.expected);
    // Releasing after the call lets the held script finish; it does nothing to the result already
    // checked.
    on.desktop.scriptEngine->release();
}

// An execution with an error dictionary and no result; the bridge drops the "Mail got an error"
// text and answers kNotResponding.
const ScriptExecution kMailError{DynamicMap{{"NSAppleScriptErrorMessage", "Mail got an error"}},
                                 {}};
// listRecent, listAccounts and searchMessages fail with this one-element array, while readMessage
// and sendMessage fail with the bare map.
const DynamicValue kFailureList = DynamicArray{errorResult(kNotResponding)};
// The smallest parameters sendMessage accepts: to, subject and body, all as text.
const ActionParams kSend{{"to", "a@example.com"}, {"subject", "s"}, {"body", "b"}};

// An empty list answer stays an empty array rather than a failure. A ScriptExecution with nothing
// in it counts as a failure too, as send_without_result shows.
INSTANTIATE_TEST_SUITE_P(
    Mail, MailAnswer,
    ::testing::Values(
        MailAnswerCase{"list",
                       &MailBridge::listRecent,
                       {},
                       ScriptExecution{{}, D::list({message(1), message(2)})},
                       DynamicArray{messageValue(1), messageValue(2)}},
        MailAnswerCase{"list_empty",
                       &MailBridge::listRecent,
                       {{"limit", 0}},
                       ScriptExecution{{}, D::list({})},
                       DynamicArray{}},
        MailAnswerCase{"list_error", &MailBridge::listRecent, {}, kMailError, kFailureList},
        MailAnswerCase{"list_timeout", &MailBridge::listRecent, {}, std::nullopt, kFailureList},
        MailAnswerCase{
            "accounts",
            &MailBridge::listAccounts,
            {},
            ScriptExecution{
                {},
                D::list({D::userRecord(
                    {{"name", D::text("Work")},
                     {"email", D::list({D::text("a@w.example"), D::text("b@w.example")})},
                     {"type", D::text("imap")},
                     {"mailboxes", D::list({D::text("INBOX"), D::text("Sent")})}})})},
            DynamicArray{DynamicMap{
                {"usrf",
                 DynamicArray{"name", "Work", "email", DynamicArray{"a@w.example", "b@w.example"},
                              "type", "imap", "mailboxes", DynamicArray{"INBOX", "Sent"}}}}}},
        MailAnswerCase{"accounts_error", &MailBridge::listAccounts, {}, kMailError, kFailureList},
        MailAnswerCase{"search_error",
                       &MailBridge::searchMessages,
                       {{"query", "x"}},
                       kMailError,
                       kFailureList},
        MailAnswerCase{"read",
                       &MailBridge::readMessage,
                       {{"id", 1}},
                       ScriptExecution{{}, message(1)},
                       messageValue(1)},
        MailAnswerCase{"read_error_is_a_map",
                       &MailBridge::readMessage,
                       {{"id", 1}},
                       kMailError,
                       errorResult(kNotResponding)},
        MailAnswerCase{"send", &MailBridge::sendMessage, kSend,
                       ScriptExecution{{}, D::userRecord({{"success", D::boolean(true)}})},
                       DynamicMap{{"usrf", DynamicArray{"success", true}}}},
        MailAnswerCase{"send_timeout_is_a_map", &MailBridge::sendMessage, kSend, std::nullopt,
                       errorResult(kNotResponding)},
        // A result that converts to nothing is a failure too.
        MailAnswerCase{"send_without_result", &MailBridge::sendMessage, kSend, ScriptExecution{},
                       errorResult(kNotResponding)}),
    [](const auto& info) { return info.param.name; });

// Parameters each bridge rejects before building a script; message is the exact text of the
// refusal.
struct MailRefusalCase {
    const char* name;
    MailOperation operation;
    ActionParams params;
    std::string message;
};

class MailRefusal : public ::testing::TestWithParam<MailRefusalCase> {};

TEST_P(MailRefusal, RunsNoScript) {
    const auto& c = GetParam();
    MailOn on;
    EXPECT_EQ((on.mail.*c.operation)(c.params), errorResult(c.message));
    // The refusal must happen before any script reaches the engine.
    EXPECT_TRUE(on.sources().empty());
}

// id must be an integer, so the text "7" is refused like a missing id. sendMessage needs to,
// subject and body as text, so an integer to is refused.
INSTANTIATE_TEST_SUITE_P(
    Mail, MailRefusal,
    ::testing::Values(
        MailRefusalCase{"read_no_id", &MailBridge::readMessage, {}, "id required"},
        MailRefusalCase{"read_id_text", &MailBridge::readMessage, {{"id", "7"}}, "id required"},
        MailRefusalCase{"send_no_body",
                        &MailBridge::sendMessage,
                        {{"to", "a"}, {"subject", "s"}},
                        "to, subject, body required"},
        MailRefusalCase{"send_to_not_text",
                        &MailBridge::sendMessage,
                        {{"to", 1}, {"subject", "s"}, {"body", "b"}},
                        "to, subject, body required"},
        MailRefusalCase{"search_no_query", &MailBridge::searchMessages, {}, "query required"}),
    [](const auto& info) { return info.param.name; });

TEST(Mail, WithoutAScriptEngineEachActionAnswersItsFailureAndSaysWhy) {
    MailOn on;
    // The engine is both unavailable and unable to create scripts, so no call can reach an
    // application.
    on.desktop.scriptEngine->available = false;
    on.desktop.scriptEngine->refuseCreate = true;
    // The capture starts after setup, so its lines come only from the three calls below.
    LogCapture log;
    EXPECT_EQ(on.mail.listRecent({}), kFailureList);
    EXPECT_EQ(on.mail.readMessage({{"id", 1}}), errorResult(kNotResponding));
    // Notes fails with its own message, wrapped in an array because listNotes is a list action.
    EXPECT_EQ(on.notes.listNotes({}), (DynamicArray{errorResult("Could not read Notes")}));
    // One log line per failed call, naming the application that call was for: two for Mail and one
    // for Notes.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "Mail: AppleScript is not available on this system, so Mail cannot be reached",
                  "Mail: AppleScript is not available on this system, so Mail cannot be reached",
                  "Notes: AppleScript is not available on this system, so Notes cannot be "
                  "reached"}));
}

// Unlike the Mail scripts, the Notes script has no timeout wrapper. The loop runs up to limit and
// exits early once i passes the number of notes, so asking for more than exist is not an error.
std::string notesScript(const std::string& limit) {
    return "tell application \"Notes\"\n"
           "    set results to {}\n"
           "    set allNotes to notes\n"
           "    repeat with i from 1 to " +
           limit +
           "\n"
           "        if i > (count of allNotes) then exit repeat\n"
           "        set n to item i of allNotes\n"
           "        set end of results to {|id|:id of n, |name|:name of n, |body|:plaintext of n, "
           "|folder|:name of container of n, |modified|:modification date of n as string}\n"
           "    end repeat\n"
           "    return results\n"
           "end tell";
}

struct NotesCase {
    const char* name;
    ActionParams params;
    // The decimal text the bridge must splice into the repeat bound.
    std::string limit;
};

class NotesScript : public ::testing::TestWithParam<NotesCase> {};

TEST_P(NotesScript, IsGeneratedExactly) {
    MailOn on;
    (void)on.notes.listNotes(GetParam().params);
    EXPECT_EQ(on.sources(), std::vector<std::string>{notesScript(GetParam().limit)});
}

// The default is 20 and values are capped at 50, as 100 gives 50. A negative limit is kept, and a
// non-integer such as 2.5 falls back to the default.
INSTANTIATE_TEST_SUITE_P(Notes, NotesScript,
                         ::testing::Values(NotesCase{"default", {}, "20"},
                                           NotesCase{"capped", {{"limit", 100}}, "50"},
                                           NotesCase{"negative", {{"limit", -1}}, "-1"},
                                           NotesCase{"not_integer", {{"limit", 2.5}}, "20"}),
                         [](const auto& info) { return info.param.name; });

// One fixture answers three calls in turn: records that convert, an error dictionary, then a held
// script that times out. The two failures give the same array.
TEST(Notes, AnswersTheRecordsOrItsFailure) {
    MailOn on;
    on.desktop.scriptEngine->answer(D::list({D::userRecord({{"id", D::text("x-coredata://1")},
                                                            {"name", D::text("Shopping")},
                                                            {"body", D::text("milk\neggs")},
                                                            {"folder", D::text("Notes")},
                                                            {"modified", D::text("today")}})}));
    // Text is kept whole, including the line feed in the body, and fields appear in the script's
    // record order.
    EXPECT_EQ(on.notes.listNotes({}),
              (DynamicArray{DynamicMap{
                  {"usrf", DynamicArray{"id", "x-coredata://1", "name", "Shopping", "body",
                                        "milk\neggs", "folder", "Notes", "modified", "today"}}}}));
    on.desktop.scriptEngine->answer(
        ScriptExecution{DynamicMap{{"NSAppleScriptErrorMessage", "Notes got an error"}}, {}});
    EXPECT_EQ(on.notes.listNotes({}), (DynamicArray{errorResult("Could not read Notes")}));
    on.desktop.scriptEngine->hold();
    EXPECT_EQ(on.notes.listNotes({}), (DynamicArray{errorResult("Could not read Notes")}));
    // Releasing the held script comes after the timed-out call has already returned its failure.
    on.desktop.scriptEngine->release();
}

}  // namespace
}  // namespace daridu::test
