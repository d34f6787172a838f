#pragma once
// One connection to an X server through XCB, and owning wrappers for what XCB hands out. XCB
// connections are thread-safe, so the X11 services share one; nothing here installs a
// process-wide error handler.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/Result.hpp"

namespace daridu::x11 {

// Frees what XCB allocated with malloc (replies, errors, events).
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

class XcbConnection {
  public:
    // Connects to `display` (empty: $DISPLAY). Fails when no server answers.
    static Result<std::shared_ptr<XcbConnection>> open(const std::string& display = {});

    xcb_connection_t* get() const { return connection_.get(); }
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_->root; }

    // The atom of `name`, made when missing; XCB_ATOM_NONE when the server does not answer.
    xcb_atom_t atom(std::string_view name) const;
    // Waits until the server has handled every request sent so far.
    void sync() const;

  private:
    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    XcbConnection(xcb_connection_t* connection, const xcb_screen_t* screen)
        : connection_(connection), screen_(screen) {}

    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    const xcb_screen_t* screen_;  // inside the connection's setup data
};

}  // namespace daridu::x11
