#pragma once
// Synthetic mouse, keyboard and scroll input: the seven "input." actions. Events go to whatever
// window is under the pointer or has keyboard focus; whether the system delivers them is not
// known, so the actions report success regardless.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/ActionRegistry.hpp"
#include "core/Timings.hpp"
#include "platform/Clock.hpp"
#include "platform/EventPoster.hpp"

namespace daridu {

class InputBridge {
  public:
    // Paced operations wait on `clock` and stop once the request's time is up or `stop` (the
    // agent is ending) is requested.
    InputBridge(std::shared_ptr<EventPoster> events, std::shared_ptr<Clock> clock, Timings timings,
                std::stop_token stop = {});

    ActionResult mouseMove(const ActionParams& params);
    ActionResult mouseClick(const ActionParams& params);
    ActionResult mouseDrag(const ActionParams& params);
    ActionResult keyType(const ActionParams& params);
    ActionResult keyPress(const ActionParams& params);
    ActionResult keyCombo(const ActionParams& params);
    ActionResult scroll(const ActionParams& params);

    // The virtual key code of a key name (compared after lowercasing), if it has one.
    static std::optional<std::uint16_t> keyCodeFor(std::string_view name);

    static void addActions(ActionRegistry& registry, std::shared_ptr<InputBridge> self);

  private:
    // Posts the event; one that cannot be created is skipped.
    void post(const InputEvent& event, EventTap tap);

    const std::shared_ptr<EventPoster> events_;
    const std::shared_ptr<Clock> clock_;
    const Timings timings_;
    const std::stop_token stop_;
};

}  // namespace daridu
