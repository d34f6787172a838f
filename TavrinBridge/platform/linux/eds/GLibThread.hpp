#pragma once
// One thread running a GLib main loop on a private main context. Evolution Data Server objects
// made on it (the registry, the clients) deliver their signals there, so those are dispatched
// rather than piling up in a default context that nothing in the agent iterates.

#include <glib.h>

#include <functional>
#include <thread>

namespace daridu::eds {

class GLibThread {
  public:
    GLibThread();
    // Quits the loop and joins the thread; nothing may be waiting in run() any more.
    ~GLibThread();
    GLibThread(const GLibThread&) = delete;
    GLibThread& operator=(const GLibThread&) = delete;

    // Runs `job` on the thread and waits for it to return; called from the thread itself it
    // runs at once.
    void run(const std::function<void()>& job);

  private:
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
};

}  // namespace daridu::eds
