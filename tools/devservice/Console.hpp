#pragma once
// The person's side of the development service: lines in (with line editing and a history
// file when standard input is a terminal, plain lines otherwise) and text out, from any thread.

#include <mutex>
#include <optional>
#include <string>

namespace daridu::devservice {

class Console {
  public:
    // `historyFile` may be empty: no history is kept across runs.
    explicit Console(std::string historyFile);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool interactive() const { return interactive_; }
    // The next line, or nothing at the end of input.
    std::optional<std::string> readLine(const std::string& prompt);
    // Safe from any thread; while a prompt is shown, the text goes above it and the prompt is
    // shown again.
    void print(const std::string& message);

  private:
    const bool interactive_;
    const std::string historyFile_;
    std::mutex mutex_;
    std::optional<std::string> promptShown_;
};

}  // namespace daridu::devservice
