#pragma once
// One stop token that is requested as soon as any of two others is: a request's own stop (its
// answer has gone) and the manager's (the agent is ending), handed to a handler as one.

#include <stop_token>

namespace daridu {

class LinkedStop {
  public:
    LinkedStop(const std::stop_token& first, const std::stop_token& second)
        : first_(first, Forward{&source_}), second_(second, Forward{&source_}) {}
    LinkedStop(const LinkedStop&) = delete;
    LinkedStop& operator=(const LinkedStop&) = delete;

    std::stop_token token() const { return source_.get_token(); }

  private:
    struct Forward {
        std::stop_source* target;
        void operator()() const { target->request_stop(); }
    };

    std::stop_source source_;  // first: the callbacks below may use it as they are made
    std::stop_callback<Forward> first_;
    std::stop_callback<Forward> second_;
};

}  // namespace daridu
