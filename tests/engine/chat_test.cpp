/*
 * Sends player lines through on_player_chat and reads back what the chat delivered, using the
 * journal, recent() and lines_said(). A line that starts with a slash runs a registered command
 * and answers its caller; any other line passes the handlers in order of registration and then
 * goes to everyone. A journal entry with an empty "to" is a broadcast. The fixture gives alice the
 * "shout" privilege and bob not, so the pair shows both sides of the privilege checks.
 */
#include "engine/chat.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"

namespace engine {
namespace {

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs with a player
        // missing.
        ASSERT_TRUE(game.players().join("alice").valid());
        ASSERT_TRUE(game.players().join("bob").valid());
        game.players().set_player_privs("alice", {"interact", "shout"});
        game.players().set_player_privs("bob", {"interact"});
    }
    Chat& chat() { return game.chat(); }
    // The last line someone received.
    std::string last(const std::string& who) {
        // Someone who has received nothing yields "" here, so a comparison fails plainly instead
        // of reading back() of an empty vector.
        auto r = chat().recent(who, 1);
        return r.empty() ? "" : r.back();
    }
    Game game;
};

TEST_F(ChatTest, CommandsCheckPrivilegesAndReplyToTheCaller) {
    std::vector<std::string> calls;
    ASSERT_TRUE(chat().register_chatcommand(
        "orvik", {"<bot> <order>", "Orders a bot", {"interact", "shout"}, [&](const std::string& n, const std::string& p) {
                      calls.push_back(n + "|" + p);
                      return std::pair<bool, std::string>{true, "Done: " + p};
                  }}));
    // Spaces around the parameter are cut, but the double space inside it reaches the function
    // unchanged.
    chat().on_player_chat("alice", "/orvik   tom  follow me ");
    EXPECT_EQ(calls, std::vector<std::string>{"alice|tom  follow me"});
    EXPECT_EQ(chat().journal().back().to, "alice");
    EXPECT_EQ(chat().journal().back().text, "Done: tom  follow me");

    // bob holds "interact", so the reply names just the missing "shout", and the function does not
    // run a second time.
    chat().on_player_chat("bob", "/orvik tom");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(last("bob"), "You don't have permission to run this command (missing privileges: shout).");

    chat().on_player_chat("alice", "/nosuch thing");
    EXPECT_EQ(last("alice"), "Invalid command: /nosuch. Use /help to list the commands.");

    chat().on_player_chat("bob", "/help");
    EXPECT_EQ(last("bob").find("/orvik"), std::string::npos);  // bob may not run it
    chat().on_player_chat("alice", "/help orvik");
    EXPECT_EQ(last("alice"), "/orvik <bot> <order>: Orders a bot (needs: interact, shout)");
    // Commands never reach everyone.
    for (const auto& l : chat().journal()) EXPECT_NE(l.to, "");
}

TEST_F(ChatTest, RegistrationRefusesBadAndDuplicateNames) {
    auto ok = [](const std::string&, const std::string&) { return std::pair<bool, std::string>{true, ""}; };
    // The cases share one chat and run in order: the second "give" is refused because the first
    // took the name. "help" is refused although the test never registered it, since the name is
    // already in use.
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {{"give", true}, {"give", false}, {"", false}, {"two words", false}, {"/slash", false}, {"help", false}};
    for (const auto& c : cases) EXPECT_EQ(chat().register_chatcommand(c.name, {"", "", {}, ok}), c.taken) << c.name;
    EXPECT_FALSE(chat().register_chatcommand("nofunc", {}));
    EXPECT_TRUE(chat().override_chatcommand("give", {"", "new", {}, ok}));
    EXPECT_EQ(chat().chatcommand("give")->description, "new");
    EXPECT_FALSE(chat().override_chatcommand("absent", {"", "", {}, ok}));
}

TEST_F(ChatTest, AFailingCommandIsReportedNotFatal) {
    // The return type must be spelled out: a body that only throws would deduce void, which does
    // not convert to the pair the chat expects.
    chat().register_chatcommand("boom", {"", "", {}, [](const std::string&, const std::string&) -> std::pair<bool, std::string> {
                                             throw std::runtime_error("kaput");
                                         }});
    chat().on_player_chat("alice", "/boom");
    EXPECT_EQ(last("alice"), "The command /boom failed.");
    EXPECT_TRUE(game.log().contains("kaput"));
}

TEST_F(ChatTest, MessagesGoThroughTheHandlersThenToEveryone) {
    std::vector<std::string> order;
    chat().register_on_chat_message([&](const std::string& n, const std::string& m) {
        order.push_back("1:" + n + ":" + m);
        return false;
    });
    chat().register_on_chat_message([&](const std::string&, const std::string& m) {
        order.push_back("2");
        // Returning true ends the chain, so handler 3 does not run and lines_said() stays the
        // same.
        return m == "secret";  // handled: nobody else hears it
    });
    chat().register_on_chat_message([&](const std::string&, const std::string&) {
        order.push_back("3");
        return false;
    });
    chat().on_player_chat("alice", "hello");
    EXPECT_EQ(order, (std::vector<std::string>{"1:alice:hello", "2", "3"}));
    EXPECT_EQ(chat().journal().back().to, "");
    EXPECT_EQ(chat().journal().back().text, "<alice> hello");
    EXPECT_EQ(last("bob"), "<alice> hello");

    order.clear();
    size_t said = chat().lines_said();
    chat().on_player_chat("alice", "secret");
    EXPECT_EQ(order, (std::vector<std::string>{"1:alice:secret", "2"}));
    EXPECT_EQ(chat().lines_said(), said);

    // Without "shout" the handlers still hear it, everyone else does not.
    order.clear();
    chat().on_player_chat("bob", "hi all");
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(last("alice"), "<alice> hello");
    EXPECT_EQ(last("bob"), "You don't have permission to shout.");
}

TEST_F(ChatTest, PlayerLinesAreCleanedAndBounded) {
    chat().on_player_chat("alice", "one\n<admin> two\r");
    // The line feed and the carriage return each become one space, so "<admin> two" stays inside
    // alice's own line.
    EXPECT_EQ(chat().journal().back().text, "<alice> one <admin> two ");
    size_t said = chat().lines_said();
    chat().on_player_chat("alice", "   ");
    chat().on_player_chat("alice", "");
    chat().on_player_chat("mallory", "who am I");  // not connected
    EXPECT_EQ(chat().lines_said(), said);
    chat().on_player_chat("alice", std::string(Chat::kMaxPlayerLine + 1, 'x'));
    EXPECT_EQ(chat().journal().back().to, "alice");
    EXPECT_NE(chat().journal().back().text.find("too long"), std::string::npos);

    chat().send_chat_message_to_player("mallory", "lost");  // not connected: dropped
    EXPECT_NE(chat().journal().back().text, "lost");
    // Numbering starts at 0, so kJournalSize + 5 messages end at number kJournalSize + 4. The
    // journal stays at its limit by losing the oldest lines.
    for (size_t i = 0; i < Chat::kJournalSize + 5; ++i) chat().send_chat_message("line " + std::to_string(i));
    EXPECT_EQ(chat().journal().size(), Chat::kJournalSize);
    EXPECT_EQ(chat().journal().back().text, "line " + std::to_string(Chat::kJournalSize + 4));
    // recent() returns the oldest of the requested lines first.
    EXPECT_EQ(chat().recent("bob", 2),
              (std::vector<std::string>{"line " + std::to_string(Chat::kJournalSize + 3),
                                        "line " + std::to_string(Chat::kJournalSize + 4)}));
}

}  // namespace
}  // namespace engine
