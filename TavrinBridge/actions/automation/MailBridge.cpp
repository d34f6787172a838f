#include "actions/automation/MailBridge.hpp"

#include <algorithm>

#include "base/Log.hpp"

namespace daridu {
namespace {

constexpr std::string_view kNotResponding = "Mail not responding. Try quitting and reopening Mail.";

DynamicValue failureList() {
    return DynamicArray{errorResult(std::string(kNotResponding))};
}

std::int64_t limitOf(const ActionParams& params) {
    return std::min(params.integer("limit").value_or(MailBridge::kDefaultLimit),
                    MailBridge::kLargestLimit);
}

// Every script's frame: each event to Mail waits at most 15 seconds for its answer.
std::string inMail(std::string_view body) {
    return "with timeout of 15 seconds\n"
           "    tell application \"Mail\"\n" +
           std::string(body) +
           "    end tell\n"
           "end timeout";
}

std::string quoted(const std::string& text) {
    return "\"" + escapeAppleScriptString(text) + "\"";
}

}  // namespace

namespace mail_script {

std::string mailboxReference(const std::string* account, const std::string* mailbox, bool forRead) {
    if (account)
        return "mailbox " + (mailbox ? quoted(*mailbox) : std::string("\"Inbox\"")) +
               " of account " + quoted(*account);
    if (mailbox && !forRead) return "mailbox " + quoted(*mailbox);
    return "inbox";
}

std::string listAccounts() {
    return inMail(
        "        set results to {}\n"
        "        repeat with acct in accounts\n"
        "            set acctName to name of acct\n"
        "            set acctEmail to email addresses of acct\n"
        "            set acctType to account type of acct as string\n"
        "            set boxes to {}\n"
        "            repeat with mb in mailboxes of acct\n"
        "                set end of boxes to name of mb\n"
        "            end repeat\n"
        "            set end of results to {|name|:acctName, |email|:acctEmail, |type|:acctType, "
        "|mailboxes|:boxes}\n"
        "        end repeat\n"
        "        return results\n");
}

std::string listRecent(const std::string& mailboxRef, std::int64_t limit) {
    return inMail(
        "        set results to {}\n"
        "        set msgCount to count of messages of " +
        mailboxRef +
        "\n"
        "        if msgCount is 0 then return results\n"
        "        set fetchCount to " +
        std::to_string(limit) +
        "\n"
        "        if fetchCount > msgCount then set fetchCount to msgCount\n"
        "        repeat with i from 1 to fetchCount\n"
        "            set m to message i of " +
        mailboxRef +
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

std::string readMessage(const std::string& mailboxRef, std::int64_t id) {
    return inMail("        set m to first message of " + mailboxRef + " whose id is " +
                  std::to_string(id) +
                  "\n"
                  "        set acctName to \"\"\n"
                  "        try\n"
                  "            set acctName to name of account of mailbox of m\n"
                  "        end try\n"
                  "        return {|id|:id of m, |subject|:subject of m, |sender|:sender of m, "
                  "|date|:date received of m as string, |body|:content of m, |read|:read status "
                  "of m, |account|:acctName}\n");
}

std::string sendMessage(const std::string& to, const std::string& subject, const std::string& body,
                        const std::string* account) {
    std::string lines;
    std::string sender;
    if (account) {
        lines = "        set acct to first account whose name is " + quoted(*account) + "\n";
        sender = ", sender:first email address of acct";
    }
    lines += "        set newMsg to make new outgoing message with properties {subject:" +
             quoted(subject) + ", content:" + quoted(body) + ", visible:false" + sender +
             "}\n"
             "        tell newMsg\n"
             "            make new to recipient at end of to recipients with properties "
             "{address:" +
             quoted(to) +
             "}\n"
             "        end tell\n"
             "        send newMsg\n"
             "        return {|success|:true}\n";
    return inMail(lines);
}

std::string searchMessages(const std::string& mailboxRef, const std::string& query,
                           std::int64_t limit, std::int64_t days, std::int64_t daysFrom) {
    const std::string q = quoted(query);
    const std::string dateCondition =
        daysFrom < 1 ? "date received > cutoffEnd"
                     : "date received > cutoffEnd and date received < cutoffStart";
    return inMail(
        "        set results to {}\n"
        "        set hitCount to 0\n"
        "        set cutoffEnd to (current date) - (" +
        std::to_string(days) +
        " * days)\n"
        "        set cutoffStart to (current date) - (" +
        std::to_string(daysFrom) +
        " * days)\n"
        "        set matches to (messages of " +
        mailboxRef + " whose (subject contains " + q + " or sender contains " + q + ") and " +
        dateCondition +
        ")\n"
        "        repeat with m in matches\n"
        "            if hitCount >= " +
        std::to_string(limit) +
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

}  // namespace mail_script

MailBridge::MailBridge(std::shared_ptr<ScriptRunner> scripts, Timings timings)
    : scripts_(std::move(scripts)), timings_(timings) {}

std::optional<DynamicValue> MailBridge::run(const std::string& source) {
    if (!scripts_->engineAvailable())
        logLine("Mail: AppleScript is not available on this system, so Mail cannot be reached");
    return scripts_->runAppleScriptAsync(source, timings_.appleScriptTimeout);
}

ActionResult MailBridge::listAccounts(const ActionParams&) {
    auto result = run(mail_script::listAccounts());
    return result ? std::move(*result) : failureList();
}

ActionResult MailBridge::listRecent(const ActionParams& params) {
    const auto ref =
        mail_script::mailboxReference(params.string("account"), params.string("mailbox"));
    auto result = run(mail_script::listRecent(ref, limitOf(params)));
    return result ? std::move(*result) : failureList();
}

ActionResult MailBridge::readMessage(const ActionParams& params) {
    const auto id = params.integer("id");
    if (!id) return errorResult("id required");
    const auto ref =
        mail_script::mailboxReference(params.string("account"), params.string("mailbox"), true);
    auto result = run(mail_script::readMessage(ref, *id));
    return result ? std::move(*result) : errorResult(std::string(kNotResponding));
}

ActionResult MailBridge::sendMessage(const ActionParams& params) {
    const std::string* to = params.string("to");
    const std::string* subject = params.string("subject");
    const std::string* body = params.string("body");
    if (!to || !subject || !body) return errorResult("to, subject, body required");
    auto result = run(mail_script::sendMessage(*to, *subject, *body, params.string("account")));
    return result ? std::move(*result) : errorResult(std::string(kNotResponding));
}

ActionResult MailBridge::searchMessages(const ActionParams& params) {
    const std::string* query = params.string("query");
    if (!query) return errorResult("query required");
    const auto ref =
        mail_script::mailboxReference(params.string("account"), params.string("mailbox"));
    auto result = run(mail_script::searchMessages(ref, *query, limitOf(params),
                                                  params.integer("days").value_or(30),
                                                  params.integer("days_from").value_or(0)));
    return result ? std::move(*result) : failureList();
}

void MailBridge::addActions(ActionRegistry& registry, std::shared_ptr<MailBridge> self) {
    registry.add(ActionId::MailAccounts, &MailBridge::listAccounts, self);
    registry.add(ActionId::MailList, &MailBridge::listRecent, self);
    registry.add(ActionId::MailRead, &MailBridge::readMessage, self);
    registry.add(ActionId::MailSend, &MailBridge::sendMessage, self);
    registry.add(ActionId::MailSearch, &MailBridge::searchMessages, self);
}

}  // namespace daridu
