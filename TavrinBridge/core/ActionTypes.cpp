#include "core/ActionTypes.hpp"

namespace daridu {

const std::string* ActionParams::string(std::string_view key) const {
    const auto* v = values_.find(key);
    return v ? v->asString() : nullptr;
}

std::optional<std::int64_t> ActionParams::integer(std::string_view key) const {
    const auto* v = values_.find(key);
    return v ? v->asInteger() : std::nullopt;
}

std::optional<double> ActionParams::number(std::string_view key) const {
    const auto* v = values_.find(key);
    return v ? v->asDouble() : std::nullopt;
}

std::optional<bool> ActionParams::boolean(std::string_view key) const {
    const auto* v = values_.find(key);
    return v ? v->asBool() : std::nullopt;
}

const DynamicArray* ActionParams::array(std::string_view key) const {
    const auto* v = values_.find(key);
    return v ? v->asArray() : nullptr;
}

const DynamicMap* ActionParams::map(std::string_view key) const {
    const auto* v = values_.find(key);
    return v ? v->asMap() : nullptr;
}

ActionResult errorResult(std::string message) {
    return DynamicMap{{"error", DynamicValue(std::move(message))}};
}

bool isFailure(const ActionResult& result) {
    if (const auto* m = result.asMap()) return m->contains("error");
    if (const auto* a = result.asArray()) {
        if (a->empty()) return false;
        const auto* first = a->front().asMap();
        return first && first->contains("error");
    }
    return false;
}

}  // namespace daridu
