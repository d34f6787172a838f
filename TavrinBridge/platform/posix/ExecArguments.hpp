#pragma once
// The argument and environment arrays an exec call takes, built before a child is forked (the
// child itself may not allocate).

#include <string>
#include <vector>

namespace daridu {

struct SpawnOptions;

class ExecArguments {
  public:
    // argv: the path, then the arguments. envp: this process's environment without the names
    // to unset, with the entries to set added or replacing.
    explicit ExecArguments(const SpawnOptions& options);
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;

    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

  private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

}  // namespace daridu
