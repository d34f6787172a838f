#pragma once
// The operations behind the action table, by action string. Built by the action families on a
// platform; tests build their own with fakes.

#include <map>
#include <string>

#include "core/ActionTypes.hpp"

namespace daridu {

using ActionHandlers = std::map<std::string, ActionHandler, std::less<>>;

}  // namespace daridu
