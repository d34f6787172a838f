// The typed DELETE confirmation and the disconnect endpoint's address.

#include <gtest/gtest.h>

#include "ui/model/SettingsModel.hpp"

namespace daridu::ui {
namespace {

TEST(DeleteConfirmation, ProgressCountsMatchingPositionsAndConfirmationNeedsTheWholeWord) {
    struct Case {
        const char* typed;
        double progress;
        bool confirmed;
    };
    // Progress is the number of the first six positions that match "DELETE", ignoring case,
    // divided by six. For example, "DEL" gives 3/6 = 0.5 and "DXLETE" gives 5/6 because only
    // position 1 differs. " DELETE" gives 0 because the leading space shifts every letter off its
    // place. Confirmation needs exactly those six letters in any case, so "DELETE " and "DELETEXX"
    // reach full progress but are not confirmed.
    const Case cases[] = {
        {"", 0.0, false},
        {"D", 1.0 / 6, false},
        {"DEL", 0.5, false},
        {"del", 0.5, false},
        {"DXLETE", 5.0 / 6, false},
        {"DELETE", 1.0, true},
        {"delete", 1.0, true},
        {"Delete", 1.0, true},
        {"DELETE ", 1.0, false},
        {"DELETEXX", 1.0, false},
        {"XXXXXX", 0.0, false},
        {" DELETE", 0.0, false},
        {"\xC3\xA9"
         "ELETE",
         5.0 / 6, false},  // "éLETE": one character, not two bytes
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(deleteProgress(c.typed), c.progress) << c.typed;
        EXPECT_EQ(isDeleteConfirmed(c.typed), c.confirmed) << c.typed;
    }
}

TEST(DisconnectEndpoint, RewritesSchemesRemovesEveryBridgeAndAppendsThePath) {
    struct Case {
        const char* server;
        const char* endpoint;
    };
    const Case cases[] = {
        {"wss://tavrin.ai/bridge", "https://tavrin.ai/api/bridge/disconnect"},
        {"ws://127.0.0.1:8765/bridge", "http://127.0.0.1:8765/api/bridge/disconnect"},
        {"ws://host:9/bridge/x/bridge", "http://host:9/x/api/bridge/disconnect"},
        {"wss://h/bridges", "https://hs/api/bridge/disconnect"},  // literal removal
        {"", "/api/bridge/disconnect"},
        {"garbage", "garbage/api/bridge/disconnect"},
    };
    for (const Case& c : cases) EXPECT_EQ(disconnectEndpoint(c.server), c.endpoint) << c.server;
}

TEST(RemovalMessages, TheOutcomeTexts) {
    EXPECT_EQ(text::serverReturned(401),
              "Error: server returned 401. Try from the dashboard instead.");
    EXPECT_EQ(text::sendFailed("Connection refused"), "Error: Connection refused");
    EXPECT_EQ(text::kRemoved, "Daridu disconnected and data removed.");
    EXPECT_EQ(text::kInvalidUrl, "Error: invalid server URL");
}

}  // namespace
}  // namespace daridu::ui
