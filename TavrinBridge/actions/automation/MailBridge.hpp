#pragma once
// The user's e-mail through the Mail application: accounts with their mailboxes, recent
// messages, one message, a search by subject or sender within a date window, and sending. Each
// operation runs one script under the timed script limit and answers its converted result as it
// is (records with the script's own labels arrive as {"usrf": [label, value, ...]}).

#include <memory>
#include <optional>
#include <string>

#include "actions/automation/ScriptRunner.hpp"
#include "core/ActionRegistry.hpp"

namespace daridu {

class MailBridge {
  public:
    static constexpr std::int64_t kDefaultLimit = 20;
    static constexpr std::int64_t kLargestLimit = 50;

    MailBridge(std::shared_ptr<ScriptRunner> scripts, Timings timings);

    ActionResult listAccounts(const ActionParams& params);
    ActionResult listRecent(const ActionParams& params);
    ActionResult readMessage(const ActionParams& params);
    ActionResult sendMessage(const ActionParams& params);
    ActionResult searchMessages(const ActionParams& params);

    static void addActions(ActionRegistry& registry, std::shared_ptr<MailBridge> self);

  private:
    std::optional<DynamicValue> run(const std::string& source);

    std::shared_ptr<ScriptRunner> scripts_;
    Timings timings_;
};

namespace mail_script {
// The container of the messages a request names, as a script phrase. `forRead`: the reading
// action, which ignores a mailbox given without an account.
std::string mailboxReference(const std::string* account, const std::string* mailbox,
                             bool forRead = false);
std::string listAccounts();
std::string listRecent(const std::string& mailboxRef, std::int64_t limit);
std::string readMessage(const std::string& mailboxRef, std::int64_t id);
std::string sendMessage(const std::string& to, const std::string& subject, const std::string& body,
                        const std::string* account);
std::string searchMessages(const std::string& mailboxRef, const std::string& query,
                           std::int64_t limit, std::int64_t days, std::int64_t daysFrom);
}  // namespace mail_script

}  // namespace daridu
