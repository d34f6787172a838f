#pragma once
// What a handler receives (the request's "params") and what it returns.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/DynamicValue.hpp"

namespace daridu {

// The string-keyed parameters of one request. A value of another type than asked counts as
// absent, so every accessor answers "absent" rather than failing.
class ActionParams {
  public:
    ActionParams() = default;
    explicit ActionParams(DynamicMap values) : values_(std::move(values)) {}
    ActionParams(std::initializer_list<DynamicMap::Entry> entries) : values_(entries) {}

    const DynamicValue* value(std::string_view key) const { return values_.find(key); }
    const std::string* string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    const DynamicArray* array(std::string_view key) const;
    const DynamicMap* map(std::string_view key) const;

    const DynamicMap& values() const { return values_; }

    // Requested when nobody waits for this request's answer any more (the dispatcher has
    // answered with its time-out, or the agent is ending). Handlers that run children or wait
    // end them and return early; none is set when a handler is called directly.
    std::stop_token stopToken() const { return stop_; }
    void setStopToken(std::stop_token stop) { stop_ = std::move(stop); }

  private:
    DynamicMap values_;
    std::stop_token stop_;
};

// Normally a map; a failure is {"error": message}; listing actions answer with an array.
using ActionResult = DynamicValue;

using ActionHandler = std::function<ActionResult(const ActionParams&)>;

ActionResult errorResult(std::string message);

// True when a result reports a failure: a map holding "error", or an array whose first element
// is such a map.
bool isFailure(const ActionResult& result);

}  // namespace daridu
