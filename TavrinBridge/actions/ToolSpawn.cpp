#include "actions/ToolSpawn.hpp"

#include <iterator>

namespace daridu {

SpawnOptions toolSpawnOptions(const ToolCommand& tool, std::vector<std::string> args) {
    SpawnOptions options;
    options.path = tool.path;
    options.args = tool.args;
    options.args.insert(options.args.end(), std::make_move_iterator(args.begin()),
                        std::make_move_iterator(args.end()));
    return options;
}

}  // namespace daridu
