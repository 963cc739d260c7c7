#pragma once
// Chat: lines to one player or to all, what players say, and chat commands.
//
// A line a player sends (on_player_chat):
//   - "/cmd params": the command runs when the player has all its privileges (else the player is
//     told which are missing); an unknown command is answered with a message. The command's reply
//     text, when not empty, goes to the player. Commands never reach the chat-message handlers.
//   - anything else: the chat-message handlers in registration order (a true result means handled:
//     later handlers and the broadcast are skipped), then "<name> message" to everyone, which
//     needs the "shout" privilege.
// Lines from players are cleaned first: control characters (line breaks included, so no one can
// fake a second line) become spaces, blank lines are ignored and lines longer than
// kMaxPlayerLine bytes are refused with a message.
// Built-in command: "help" (the commands the player may run, or one command's parameters and
// description).
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/types.hpp"

namespace engine {

struct ChatCommand {
    std::string params;
    std::string description;
    std::vector<std::string> privs;
    // (success, reply); a reply of "" sends nothing.
    std::function<std::pair<bool, std::string>(const std::string& name, const std::string& param)> func;
};

struct ChatLine {
    std::string to;  // "" = everyone
    std::string text;
    double time = 0;  // game time
};

class Chat {
public:
    static constexpr size_t kJournalSize = 2000;
    static constexpr size_t kMaxPlayerLine = 4096;

    using ChatMessageFn = std::function<bool(const std::string& name, const std::string& message)>;

    explicit Chat(Game& game);

    void send_chat_message(const std::string& text);
    // Delivered only to a connected player (otherwise logged and dropped).
    void send_chat_message_to_player(const std::string& name, const std::string& text);

    void register_on_chat_message(ChatMessageFn fn);

    // Refused (false, logged) for an empty name, a name with blanks or "/", or one taken already.
    bool register_chatcommand(std::string cmd, ChatCommand def);
    // Replaces a registered command; false when there is none of that name.
    bool override_chatcommand(const std::string& cmd, ChatCommand def);
    bool unregister_chatcommand(const std::string& cmd);
    const ChatCommand* chatcommand(const std::string& cmd) const;
    const std::map<std::string, ChatCommand>& chatcommands() const { return commands_; }

    // What a client sends. An unknown (not connected) player is logged and ignored.
    void on_player_chat(const std::string& name, const std::string& line);
    // Runs a command as the player would ("param" without the command name); returns its result.
    // Missing privileges and unknown commands give false with the message the player would get.
    std::pair<bool, std::string> run_chatcommand(const std::string& name, const std::string& cmd,
                                                 const std::string& param);

    // Every line delivered, the oldest first; the oldest go once kJournalSize are kept.
    const std::deque<ChatLine>& journal() const { return journal_; }
    size_t lines_said() const { return lines_said_; }
    // The last n lines a player received (to them or to everyone), the oldest first.
    std::vector<std::string> recent(const std::string& player, size_t n = 10) const;
    void clear_journal() { journal_.clear(); }
    // Called for every line delivered (the console prints them).
    void set_sink(std::function<void(const ChatLine&)> sink) { sink_ = std::move(sink); }

private:
    void deliver(const std::string& to, const std::string& text);
    bool player_online(const std::string& name) const;
    std::vector<std::string> missing_privs(const std::string& name, const std::vector<std::string>& privs) const;
    std::pair<bool, std::string> help(const std::string& name, const std::string& param);

    Game& game_;
    std::vector<ChatMessageFn> handlers_;
    std::map<std::string, ChatCommand> commands_;
    std::deque<ChatLine> journal_;
    size_t lines_said_ = 0;
    std::function<void(const ChatLine&)> sink_;
};

}  // namespace engine
