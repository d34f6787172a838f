#pragma once
// The running applications of an X11 desktop, from the window manager's EWMH lists: one entry
// per process that owns a managed window (_NET_CLIENT_LIST with _NET_WM_PID), in the order its
// first window appears there. The name is the matching desktop entry's, else the window class;
// "regular" when the process has a normal window that is not skip-taskbar. Activation asks the
// manager through _NET_ACTIVE_WINDOW and raises the window; "active" is _NET_ACTIVE_WINDOW's
// process.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Workspace.hpp"
#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::x11 {

class X11Workspace final : public Workspace {
  public:
    // The display name of an application by its window class (instance, class); none: the
    // class itself is the name.
    using ApplicationNames = std::function<std::optional<std::string>(
        const std::string& instance, const std::string& className)>;

    explicit X11Workspace(std::shared_ptr<XcbConnection> connection, ApplicationNames names = {});

    bool isAvailable() const override { return true; }
    std::vector<RunningApplication> runningApplications() override;
    void activate(std::int64_t processId, Activation options) override;
    bool isActive(std::int64_t processId) override;

    struct ClientWindow {
        xcb_window_t window = 0;
        std::int64_t processId = 0;
        std::string instance;
        std::string className;
        bool regular = false;  // a normal window, not skip-taskbar
    };
    // The managed top-level windows in the manager's order.
    std::vector<ClientWindow> clientWindows();

  private:
    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    std::optional<xcb_window_t> windowOf(std::int64_t processId);

    std::shared_ptr<XcbConnection> connection_;
    ApplicationNames names_;
    struct Atoms {
        xcb_atom_t clientList, pid, activeWindow, windowType, typeNormal, state, skipTaskbar,
            restack;
    } atoms_;
};

}  // namespace daridu::x11
