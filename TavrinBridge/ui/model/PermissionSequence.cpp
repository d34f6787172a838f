#include "ui/model/PermissionSequence.hpp"

#include <boost/asio/post.hpp>

namespace daridu::ui {

namespace asio = boost::asio;

const std::array<std::string_view, 20>& probedApps() {
    static constexpr std::array<std::string_view, 20> apps{
        "System Events",  "Finder",          "Mail",     "Safari",
        "Notes",          "Google Chrome",   "Terminal", "iTerm",
        "Preview",        "Messages",        "Music",    "Pages",
        "Numbers",        "Keynote",         "TextEdit", "Microsoft Outlook",
        "Microsoft Word", "Microsoft Excel", "Slack",    "Spotify"};
    return apps;
}

std::string probeSource(std::string_view app) {
    return "tell application \"" + std::string(app) + "\" to get name";
}

std::array<std::string_view, 23> permissionItems() {
    std::array<std::string_view, 23> items{"Calendar", "Reminders", "Contacts"};
    for (std::size_t i = 0; i < probedApps().size(); ++i) items[3 + i] = probedApps()[i];
    return items;
}

namespace {
constexpr std::array<std::pair<std::string_view, DataStore>, 3> kStores{{
    {"Calendar", DataStore::Events},
    {"Reminders", DataStore::Reminders},
    {"Contacts", DataStore::Contacts},
}};
}  // namespace

PermissionSequence::PermissionSequence(asio::io_context& loop,
                                       std::shared_ptr<PermissionRequests> requests,
                                       UiTimings timings, Events events)
    : loop_(loop),
      requests_(std::move(requests)),
      timings_(timings),
      events_(std::move(events)),
      timer_(loop) {}

PermissionSequence::~PermissionSequence() {
    // A probe still held up by a prompt keeps only what it captured; it cannot be interrupted.
    if (probeThread_.joinable()) probeThread_.detach();
}

std::shared_ptr<PermissionSequence> PermissionSequence::start(
    asio::io_context& loop, std::shared_ptr<PermissionRequests> requests, UiTimings timings,
    Events events) {
    auto sequence =
        std::make_shared<PermissionSequence>(loop, std::move(requests), timings, std::move(events));
    asio::post(loop, [sequence] { sequence->requestStore(0); });
    return sequence;
}

void PermissionSequence::itemFinished(std::string_view item, bool value) {
    ++finished_;
    if (events_.itemDone) events_.itemDone(item, value, finished_);
}

void PermissionSequence::requestStore(std::size_t index) {
    if (index == kStores.size()) return probe(0);
    // The answer may come on any thread (or at once); the sequence goes on on the loop.
    requests_->requestAccess(kStores[index].second, [self = shared_from_this(), index](bool) {
        asio::post(self->loop_, [self, index] {
            // Granted, refused or failed: the request itself is what had to happen.
            self->itemFinished(kStores[index].first, true);
            self->requestStore(index + 1);
        });
    });
}

void PermissionSequence::probe(std::size_t app) {
    if (app == probedApps().size()) {
        if (events_.finished) events_.finished();
        return;
    }
    first_.reset();
    probeEnded_ = timerEnded_ = false;
    auto self = shared_from_this();
    probeThread_ =
        std::thread([self, requests = requests_, source = probeSource(probedApps()[app]), app] {
            const bool ran = requests->runProbe(source);
            asio::post(self->loop_, [self, app, ran] {
                self->probeEnded_ = true;
                if (!self->first_) self->first_ = ran;
                // Cancelling the timer ends its child at once, with false.
                self->timer_.cancel();
                self->raceSettled(app);
            });
        });
    timer_.expires_after(timings_.probeLimit);
    timer_.async_wait([self, app](const boost::system::error_code&) {
        self->timerEnded_ = true;
        if (!self->first_) self->first_ = false;
        self->raceSettled(app);
    });
}

void PermissionSequence::raceSettled(std::size_t app) {
    // Both children must have ended before the sequence moves on: a probe held up by a prompt
    // counts false after the limit, but the next one starts only once it has returned.
    if (!probeEnded_ || !timerEnded_) return;
    if (probeThread_.joinable()) probeThread_.join();
    itemFinished(probedApps()[app], *first_);
    timer_.expires_after(timings_.probePause);
    timer_.async_wait([self = shared_from_this(), app](const boost::system::error_code&) {
        self->probe(app + 1);
    });
}

}  // namespace daridu::ui
