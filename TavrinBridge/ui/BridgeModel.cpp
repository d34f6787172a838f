/*
 * Connects the manager's main-loop thread to the Qt thread: snapshots and callbacks from other
 * threads are queued onto this object's thread, and view commands are posted to the manager. The
 * Accessibility trust check runs on a jthread so neither thread blocks on it, and the permission
 * sequence is created on the main loop. Without a manager or loop most calls do nothing.
 */
#include "ui/BridgeModel.hpp"

#include <QMetaObject>
#include <boost/asio/post.hpp>

#include "core/BridgeManager.hpp"

namespace daridu::ui {

BridgeModel::BridgeModel(Core core, Options options, QObject* parent)
    : QObject(parent), core_(core), options_(std::move(options)) {}

void BridgeModel::onUi(std::function<void()> work) {
    // A queued connection defers the work to the event loop even when called on the Qt thread
    // itself.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void BridgeModel::deliver(const SnapshotPtr& snapshot) {
    // The snapshot pointer is captured by value, keeping it alive until the queued copy into
    // state_.
    onUi([this, snapshot] {
        state_ = *snapshot;
        emit changed();
    });
}

void BridgeModel::observe() {
    if (!core_.manager) return;
    BridgeManager& manager = *core_.manager;
    // Registering before reading the current snapshot means no publish between the two steps is
    // missed.
    manager.addObserver([this](const SnapshotPtr& snapshot) { deliver(snapshot); });
    deliver(manager.snapshot());
    // Queued so that the first probe starts on the Qt thread, as refreshProbes requires.
    onUi([this] { refreshProbes(); });
}

void BridgeModel::post(std::function<void(BridgeManager&)> command) {
    if (core_.manager) core_.manager->post(std::move(command));
}

void BridgeModel::refreshProbes() {
    if (!core_.manager || probing_) return;
    probing_ = true;
    // probing_ is cleared only by the previous thread's final queued callback, so that thread has
    // already finished its work and the join is brief.
    if (probe_.joinable()) probe_.join();  // the last one has answered already
    // Only the accessibility service's shared pointer goes to the thread, not the manager.
    auto accessibility = core_.manager->platform().accessibility;
    probe_ = std::jthread([this, accessibility] {
        const bool trusted = accessibility->isTrusted();
        onUi([this, trusted] {
            probing_ = false;
            if (accessibilityTrusted_ == trusted) return;
            accessibilityTrusted_ = trusted;
            emit changed();
        });
    });
}

void BridgeModel::markOnboardingComplete() {
    post([](BridgeManager& manager) {
        auto& defaults = *manager.platform().defaults;
        defaults.set("onboardingComplete", DynamicValue(true));
        defaults.synchronize();
    });
}

void BridgeModel::removeData(std::function<void(RemovalOutcome)> done) {
    if (!core_.manager) return;
    // The removal runs on the main loop with the manager; its outcome hops back through onUi.
    post([this, done = std::move(done)](BridgeManager& manager) mutable {
        ui::removeData(*core_.loop, manager, options_.removal,
                       [this, done = std::move(done)](RemovalOutcome outcome) {
                           onUi([done, outcome] { done(outcome); });
                       });
    });
}

void BridgeModel::requestAccess(DataStore store, std::function<void(bool)> done) {
    options_.permissions->requestAccess(store, [this, done = std::move(done)](bool granted) {
        onUi([done, granted] { done(granted); });
    });
}

void BridgeModel::startPermissionSequence(
    std::function<void(QString item, bool value, int finished)> itemDone,
    std::function<void()> finished) {
    if (!core_.loop) return;
    PermissionSequence::Events events;
    events.itemDone = [this, itemDone](std::string_view item, bool value, int count) {
        onUi([itemDone, name = QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())),
              value, count] { itemDone(name, value, count); });
    };
    events.finished = [this, finished] { onUi(finished); };
    auto* loop = core_.loop;
    // The sequence is assigned on the main loop only, as sequence_ requires; a second start
    // replaces this object's reference to the first.
    boost::asio::post(*loop, [this, loop, events = std::move(events)]() mutable {
        sequence_ = PermissionSequence::start(*loop, options_.permissions, options_.timings,
                                              std::move(events));
    });
}

void BridgeModel::show(BridgeSnapshot state, bool accessibilityTrusted) {
    state_ = std::move(state);
    accessibilityTrusted_ = accessibilityTrusted;
    emit changed();
}

}  // namespace daridu::ui
