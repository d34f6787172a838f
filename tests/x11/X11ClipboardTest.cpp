#include "platform/linux/x11/X11Clipboard.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "x11/XServer.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;
using x11::X11Clipboard;

// The agent's clipboard and a second X client's, on a server of the test's own.
TEST(X11ClipboardTest, TextGoesBothWaysBetweenTwoClients) {
    auto server = PrivateXServer::start(640, 480, 24);
    ASSERT_TRUE(server);
    auto agent = X11Clipboard::make(server->display());
    auto peer = X11Clipboard::make(server->display());
    ASSERT_TRUE(agent.ok() && peer.ok());

    // Nobody owns it yet: no text, at once.
    auto empty = (*agent)->readText();
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, "");

    for (const std::string& text : std::vector<std::string>{
             "héllo ✓ 日本 😀", "line one\nline two\n", std::string(60000, 'x')}) {
        ASSERT_TRUE((*agent)->writeText(text).ok());
        auto read = (*peer)->readText();
        ASSERT_TRUE(read.ok()) << read.error().description;
        EXPECT_EQ(*read, text);
    }

    ASSERT_TRUE((*peer)->writeText("from the other client: Привет").ok());
    auto back = (*agent)->readText();
    ASSERT_TRUE(back.ok()) << back.error().description;
    EXPECT_EQ(*back, "from the other client: Привет");
    // The agent lost the selection: the peer's text stays what both read.
    auto again = (*peer)->readText();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, "from the other client: Привет");
}

// An owner that never answers: the read gives up after its limit with an error.
TEST(X11ClipboardTest, AnOwnerThatDoesNotAnswerEndsTheReadWithAnError) {
    auto server = PrivateXServer::start(640, 480, 24);
    ASSERT_TRUE(server);
    auto silent = x11::XcbConnection::open(server->display());
    ASSERT_TRUE(silent.ok());
    xcb_connection_t* c = (*silent)->get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, (*silent)->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, window, (*silent)->atom("CLIPBOARD"), XCB_CURRENT_TIME);
    (*silent)->sync();

    auto agent = X11Clipboard::make(server->display(), {.readLimit = 200ms});
    ASSERT_TRUE(agent.ok());
    auto read = (*agent)->readText();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().description, "The clipboard's owner did not answer");
}

}  // namespace
}  // namespace daridu::test
