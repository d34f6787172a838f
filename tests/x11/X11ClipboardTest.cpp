#include "platform/linux/x11/X11Clipboard.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/posix/ChildProcess.hpp"
#include "x11/SelectionPeers.hpp"
#include "x11/XServer.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;
using x11::X11Clipboard;

// Several MiB of mixed text: far above one INCR chunk (256 KiB), and above xclip's own.
std::string largeText() {
    std::string text;
    for (int line = 0; text.size() < 5u * 1024 * 1024; ++line)
        text += std::to_string(line) + " Größe ✓ Ελλάδα Привет 日本語 😀\n";
    return text;
}

// xclip, a client of its own, owns the clipboard with `text`: it stays in the background until
// another client takes the selection or the server ends, or the run it returns goes (that ends
// what it left running).
Result<CapturedRun> xclipWrites(const std::string& display, const std::string& text) {
    SpawnOptions options;
    options.path = "/bin/sh";
    // Its background half keeps its outputs: they go nowhere, so the run ends.
    options.args = {"-c", "exec /usr/bin/xclip -i -selection clipboard >/dev/null 2>&1"};
    options.setEnvironment = {"DISPLAY=" + display};
    CaptureOptions capture;
    capture.timeout = 20s;
    capture.input = text;
    capture.keepDetached = true;
    return runCaptured(options, capture);
}

// What xclip reads from the clipboard; null when it fails.
std::optional<std::string> xclipReads(const std::string& display) {
    SpawnOptions options;
    options.path = "/usr/bin/xclip";
    options.args = {"-o", "-selection", "clipboard"};
    options.setEnvironment = {"DISPLAY=" + display};
    CaptureOptions capture;
    capture.timeout = 20s;
    auto run = runCaptured(options, capture);
    if (!run.ok() || !run->status.exited || run->status.code != 0) return std::nullopt;
    return run->out;
}

// Reads until the clipboard holds something other than `previous`: xclip takes the selection
// only after it went to the background, and a request that reaches the previous owner after it
// lost the selection is refused (an empty text).
Result<std::string> readOnceChanged(X11Clipboard& clipboard, const std::string& previous) {
    for (int attempt = 0;; ++attempt) {
        auto read = clipboard.readText();
        if (!read.ok() || (*read != previous && !read->empty()) || attempt == 100) return read;
        std::this_thread::sleep_for(50ms);
    }
}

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

// A large text crosses in INCR chunks both ways, with xclip (an independent implementation) and
// with a second clipboard of our own.
TEST(X11ClipboardTest, LargeTextsGoBothWaysInChunks) {
    auto server = PrivateXServer::start(640, 480, 24);
    ASSERT_TRUE(server);
    auto agent = X11Clipboard::make(server->display());
    auto peer = X11Clipboard::make(server->display());
    ASSERT_TRUE(agent.ok() && peer.ok());
    const std::string text = largeText();

    ASSERT_TRUE((*agent)->writeText(text).ok());
    const auto byXclip = xclipReads(server->display());
    ASSERT_TRUE(byXclip);
    EXPECT_TRUE(*byXclip == text) << byXclip->size() << " bytes of " << text.size();
    auto byPeer = (*peer)->readText();
    ASSERT_TRUE(byPeer.ok()) << byPeer.error().description;
    EXPECT_TRUE(*byPeer == text) << byPeer->size() << " bytes of " << text.size();

    const std::string other = "→ " + text;
    ASSERT_TRUE((*peer)->writeText(other).ok());
    auto fromPeer = (*agent)->readText();
    ASSERT_TRUE(fromPeer.ok()) << fromPeer.error().description;
    EXPECT_TRUE(*fromPeer == other) << fromPeer->size() << " bytes of " << other.size();

    const std::string third = text + "← xclip";
    const auto xclip = xclipWrites(server->display(), third);
    ASSERT_TRUE(xclip.ok() && xclip->status.exited && xclip->status.code == 0);
    auto fromXclip = readOnceChanged(**agent, other);
    ASSERT_TRUE(fromXclip.ok()) << fromXclip.error().description;
    EXPECT_TRUE(*fromXclip == third) << fromXclip->size() << " bytes of " << third.size();
}

// Transfers run side by side, and a requestor that takes the INCR answer and then never asks
// for a chunk holds up nobody.
TEST(X11ClipboardTest, TransfersRunSideBySideAndAStalledRequestorHoldsUpNobody) {
    auto server = PrivateXServer::start(640, 480, 24);
    ASSERT_TRUE(server);
    auto agent = X11Clipboard::make(server->display(), {.transferLimit = 500ms});
    ASSERT_TRUE(agent.ok());
    const std::string text = largeText();
    ASSERT_TRUE((*agent)->writeText(text).ok());

    // The stalled one: asks, and never deletes the INCR property it is given.
    auto stalled = x11::XcbConnection::open(server->display());
    ASSERT_TRUE(stalled.ok());
    xcb_connection_t* c = (*stalled)->get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, (*stalled)->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(c, window, (*stalled)->atom("CLIPBOARD"), (*stalled)->atom("UTF8_STRING"),
                          (*stalled)->atom("STALLED"), XCB_CURRENT_TIME);
    (*stalled)->sync();

    std::vector<std::shared_ptr<X11Clipboard>> readers;
    for (int i = 0; i < 3; ++i) {
        auto reader = X11Clipboard::make(server->display());
        ASSERT_TRUE(reader.ok());
        readers.push_back(*reader);
    }
    std::vector<Result<std::string>> results(readers.size(), Error{"not read"});
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < readers.size(); ++i)
            threads.emplace_back([&, i] { results[i] = readers[i]->readText(); });
    }
    for (const auto& result : results) {
        ASSERT_TRUE(result.ok()) << result.error().description;
        EXPECT_TRUE(*result == text) << result->size() << " bytes of " << text.size();
    }
}

// Reading from an owner whose INCR transfer goes wrong: it stops sending (the read's limit then
// applies to each chunk), or its text is above the largest a read accepts.
TEST(X11ClipboardTest, AnIncrTransferThatGoesWrongEndsTheReadWithAnError) {
    struct Case {
        std::size_t announced;
        int chunks;
        std::size_t largestRead;
        std::string error;
    };
    const std::string stopped = "The clipboard's owner did not answer";
    const std::string tooLarge = "The clipboard's text is too large to read";
    for (const Case& row : std::vector<Case>{
             {5000, 0, 1u << 20, stopped},  // announced, then nothing
             {5000, 3, 1u << 20, stopped},  // three chunks, then nothing
             {5000, 3, 4000, tooLarge},     // the announced size is above the limit
             {1000, 3, 2500, tooLarge},     // the chunks go past the limit
         }) {
        SCOPED_TRACE(std::to_string(row.announced) + " bytes, " + std::to_string(row.chunks) +
                     " chunks");
        auto server = PrivateXServer::start(640, 480, 24);
        ASSERT_TRUE(server);
        auto owner = StallingIncrOwner::start(server->display(), row.announced, row.chunks);
        ASSERT_TRUE(owner);
        auto agent = X11Clipboard::make(server->display(),
                                        {.readLimit = 300ms, .largestRead = row.largestRead});
        ASSERT_TRUE(agent.ok());
        auto read = (*agent)->readText();
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().description, row.error);
    }
}

// When the agent ends while it owns the clipboard, a running clipboard manager is given the
// text; without one (or once another client owns the clipboard) the agent ends at once.
TEST(X11ClipboardTest, TheTextGoesToTheClipboardManagerWhenTheAgentEnds) {
    const std::string text = "kept after the end: héllo ✓ 日本 😀";
    {
        auto server = PrivateXServer::start(640, 480, 24);
        ASSERT_TRUE(server);
        auto manager = FakeClipboardManager::start(server->display());
        ASSERT_TRUE(manager);
        auto agent = X11Clipboard::make(server->display(), {.handoverLimit = 10s});
        ASSERT_TRUE(agent.ok());
        ASSERT_TRUE((*agent)->writeText(text).ok());
        agent->reset();  // the manager answers only once it holds the text
        EXPECT_EQ(manager->saved(), text);
    }
    {
        // A manager that never answers: the end waits only for the limit.
        auto server = PrivateXServer::start(640, 480, 24);
        ASSERT_TRUE(server);
        auto manager = FakeClipboardManager::start(server->display(), false);
        ASSERT_TRUE(manager);
        auto agent = X11Clipboard::make(server->display(), {.handoverLimit = 300ms});
        ASSERT_TRUE(agent.ok());
        ASSERT_TRUE((*agent)->writeText(text).ok());
        agent->reset();
    }
    {
        // No manager, or the clipboard is another client's: no wait at all (a wait of an hour
        // would run into the test's own time limit).
        auto server = PrivateXServer::start(640, 480, 24);
        ASSERT_TRUE(server);
        // Made first: a server whose last client goes resets, and refuses clients meanwhile.
        auto after = X11Clipboard::make(server->display());
        auto agent = X11Clipboard::make(server->display(), {.handoverLimit = 1h});
        ASSERT_TRUE(agent.ok() && after.ok());
        ASSERT_TRUE((*agent)->writeText(text).ok());
        agent->reset();

        auto manager = FakeClipboardManager::start(server->display());
        ASSERT_TRUE(manager);
        auto before = X11Clipboard::make(server->display(), {.handoverLimit = 1h});
        ASSERT_TRUE(before.ok());
        ASSERT_TRUE((*before)->writeText(text).ok());
        ASSERT_TRUE((*after)->writeText("the newer text").ok());
        before->reset();
        EXPECT_EQ(manager->saved(), std::nullopt);
    }
}

}  // namespace
}  // namespace daridu::test
