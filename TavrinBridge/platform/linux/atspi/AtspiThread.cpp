#include "platform/linux/atspi/AtspiThread.hpp"

#include <cerrno>

namespace daridu::atspi {
namespace {

gboolean runJob(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void freeJob(gpointer data) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
}

}  // namespace

Error lateAnswer() {
    return Error{"The accessibility service did not answer in time", ETIMEDOUT};
}

AtspiThread::AtspiThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

AtspiThread::~AtspiThread() {
    // Quit from inside the running loop: a quit before the loop has started would be lost.
    post([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void AtspiThread::post(std::function<void()> job) {
    // GLib owns the copy from here: freed after it ran, or when the context is dropped unrun.
    auto* owned = std::make_unique<std::function<void()>>(std::move(job)).release();
    g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, runJob, owned, freeJob);
}

}  // namespace daridu::atspi
