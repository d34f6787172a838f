/*
 * Runs work on one thread that iterates a private GLib main context. Each job is handed over
 * through g_main_context_invoke, and the caller blocks on a promise until the job has run there. A
 * call made on that thread itself runs at once, so a nested call never waits on itself.
 */
#include "platform/linux/eds/GLibThread.hpp"

#include <future>

namespace daridu::eds {
namespace {

struct Job {
    const std::function<void()>* work;
    std::promise<void> done;
};

gboolean runJob(gpointer data) {
    auto* job = static_cast<Job*>(data);
    (*job->work)();
    job->done.set_value();
    return G_SOURCE_REMOVE;
}

}  // namespace

GLibThread::GLibThread() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

GLibThread::~GLibThread() {
    // Quit from inside the running loop: a quit before the loop has started would be lost.
    run([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void GLibThread::run(const std::function<void()>& job) {
    if (std::this_thread::get_id() == thread_.get_id()) {
        job();
        return;
    }
    // The job and its promise live on the caller's stack; the wait below keeps them alive until
    // runJob has set the promise.
    Job pending{&job, {}};
    auto done = pending.done.get_future();
    g_main_context_invoke(context_, runJob, &pending);
    done.wait();
}

}  // namespace daridu::eds
