#pragma once
// The views' side of the manager. The manager lives on its main loop (a core thread); the views
// live on the Qt main thread. Every snapshot the manager publishes reaches this object as a
// queued call and becomes `state()` on the Qt thread; every change the views make is posted to
// the main loop as a command. No view reads or writes the manager itself.

#include <QObject>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <thread>

#include "core/BridgeSnapshot.hpp"
#include "platform/PermissionRequests.hpp"
#include "ui/model/DataRemoval.hpp"
#include "ui/model/PermissionSequence.hpp"
#include "ui/model/UiTimings.hpp"

namespace daridu {
class BridgeManager;
}

namespace daridu::ui {

class BridgeModel : public QObject {
    Q_OBJECT

  public:
    struct Core {
        // Null for views shown without a manager (pictures): commands are then dropped.
        BridgeManager* manager = nullptr;
        // The manager's main loop (the permission sequence runs there too); null: no sequence.
        boost::asio::io_context* loop = nullptr;
    };
    struct Options {
        std::shared_ptr<PermissionRequests> permissions =
            std::make_shared<RefusingPermissionRequests>();
        UiTimings timings;
        RemovalOptions removal;
    };

    BridgeModel(Core core, Options options, QObject* parent = nullptr);

    // On the main loop: starts observing the manager (its current state arrives at once).
    void observe();

    const BridgeSnapshot& state() const { return state_; }
    bool accessibilityTrusted() const { return accessibilityTrusted_; }
    const UiTimings& timings() const { return options_.timings; }

    // Runs on the main loop.
    void post(std::function<void(BridgeManager&)> command);
    // On the Qt thread: runs the Accessibility trust check again on a thread of its own (it
    // asks the desktop's buses, which neither the Qt thread nor the main loop waits for);
    // changed() follows when the answer differs. A check still running is not started twice.
    void refreshProbes();
    // Stores "onboardingComplete" (true) in the settings store.
    void markOnboardingComplete();
    // The data removal; `done` runs on the Qt thread.
    void removeData(std::function<void(RemovalOutcome)> done);
    // One access request of the panel's fix buttons; `done` runs on the Qt thread.
    void requestAccess(DataStore store, std::function<void(bool granted)> done);
    // The walk-through's permission sequence on the main loop; the events run on the Qt thread.
    void startPermissionSequence(
        std::function<void(QString item, bool value, int finished)> itemDone,
        std::function<void()> finished);

    // Shows this state as if the manager had published it (pictures, and views without one).
    void show(BridgeSnapshot state, bool accessibilityTrusted = false);

  signals:
    void changed();

  private:
    // From any thread: runs `work` on the Qt thread, unless this object is gone by then.
    void onUi(std::function<void()> work);
    void deliver(const SnapshotPtr& snapshot);

    Core core_;
    Options options_;
    BridgeSnapshot state_;
    bool accessibilityTrusted_ = false;
    std::shared_ptr<PermissionSequence> sequence_;  // main loop only
    bool probing_ = false;                          // Qt thread only
    std::jthread probe_;                            // last: joined before the rest goes
};

}  // namespace daridu::ui
