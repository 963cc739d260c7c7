/*
 * Handles chat lines and slash commands from players, and delivers messages to one player or to
 * all. A player's line is checked and cleaned, then either runs a command or passes through the
 * handlers and is broadcast if none takes it. Everything said ends in deliver(), which keeps a
 * bounded journal and feeds the sink. Privileges and connected players are looked up in the game
 * at each use, so a change there counts from the next line.
 */
#include "engine/chat.hpp"

#include <algorithm>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "world_access.hpp"

namespace engine {

namespace {

std::string join(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Strips spaces only, which is enough for player lines: on_player_chat has turned tabs and other
// control characters into spaces by then.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

}  // namespace

// The help entry captures this, so the object must stay at its address. It needs no privileges,
// and can be overridden or unregistered like other commands.
Chat::Chat(Game& game) : game_(game) {
    commands_["help"] = ChatCommand{
        "[command]", "Lists the commands you may run, or shows how to use one", {},
        [this](const std::string& name, const std::string& param) { return help(name, param); }};
}

// An empty recipient means everyone. The oldest lines leave the journal once it is over its size,
// while lines_said_ keeps counting.
void Chat::deliver(const std::string& to, const std::string& text) {
    journal_.push_back(ChatLine{to, text, game_.game_time()});
    while (journal_.size() > kJournalSize) journal_.pop_front();
    ++lines_said_;
    if (sink_) sink_(journal_.back());
}

void Chat::send_chat_message(const std::string& text) { deliver("", text); }

// A message to an absent player is logged and dropped, not kept for later.
void Chat::send_chat_message_to_player(const std::string& name, const std::string& text) {
    if (!player_online(name)) {
        game_.log().info("chat", "Message to \"" + name + "\" dropped: not connected");
        return;
    }
    deliver(name, text);
}

// Empty functions are left out here, so on_player_chat can call each handler without a check.
void Chat::register_on_chat_message(ChatMessageFn fn) {
    if (fn) handlers_.push_back(std::move(fn));
}

bool Chat::register_chatcommand(std::string cmd, ChatCommand def) {
    // on_player_chat ends the command name at the first space, so a name holding a blank could not
    // be typed.
    bool bad = cmd.empty() || cmd.find_first_of(" \t\r\n/") != std::string::npos;
    if (bad || !def.func) {
        game_.log().warning("chat", "Chat command \"" + cmd + "\" refused: " +
                                        (bad ? "a name must be one word without \"/\"" : "it has no function"));
        return false;
    }
    // The first registration wins; replacing a command takes override_chatcommand.
    if (commands_.count(cmd)) {
        game_.log().warning("chat", "Chat command \"" + cmd + "\" is registered already; the second one is ignored");
        return false;
    }
    commands_.emplace(std::move(cmd), std::move(def));
    return true;
}

// Replaces the whole definition, privileges included, and never adds a command: false if the name
// is unknown or there is no function.
bool Chat::override_chatcommand(const std::string& cmd, ChatCommand def) {
    auto it = commands_.find(cmd);
    if (it == commands_.end() || !def.func) return false;
    it->second = std::move(def);
    return true;
}

bool Chat::unregister_chatcommand(const std::string& cmd) { return commands_.erase(cmd) != 0; }

const ChatCommand* Chat::chatcommand(const std::string& cmd) const {
    auto it = commands_.find(cmd);
    return it == commands_.end() ? nullptr : &it->second;
}

// Returns success and the text to show the player. Privileges are checked before the invocation is
// logged and run.
std::pair<bool, std::string> Chat::run_chatcommand(const std::string& name, const std::string& cmd,
                                                   const std::string& param) {
    auto it = commands_.find(cmd);
    if (it == commands_.end()) return {false, "Invalid command: /" + cmd + ". Use /help to list the commands."};
    auto missing = missing_privs(name, it->second.privs);
    if (!missing.empty()) {
        game_.log().action("chat", name + " was refused /" + cmd + " (missing privileges: " + join(missing, ", ") + ")");
        return {false, "You don't have permission to run this command (missing privileges: " + join(missing, ", ") + ")."};
    }
    game_.log().action("chat", name + " invokes /" + cmd + (param.empty() ? "" : " " + param));
    // Copied: the command may unregister or override itself.
    auto func = it->second.func;
    // The log gets the exception's text; the player gets only a short reply.
    try {
        return func(name, param);
    } catch (const std::exception& e) {
        game_.log().error("chat", "Chat command /" + cmd + " failed: " + e.what());
        return {false, "The command /" + cmd + " failed."};
    }
}

void Chat::on_player_chat(const std::string& name, const std::string& raw) {
    if (!player_online(name)) {
        game_.log().warning("chat", "Chat from \"" + name + "\" ignored: not connected");
        return;
    }
    // The limit counts bytes, not characters, and is tested before the line is copied or logged.
    if (raw.size() > kMaxPlayerLine) {
        game_.log().action("chat", name + " sent a chat line of " + std::to_string(raw.size()) + " bytes; refused");
        deliver(name, "Your message is too long (at most " + std::to_string(kMaxPlayerLine) + " bytes).");
        return;
    }
    // Line breaks become spaces, so one message stays one line in the log and in the chat. The
    // unsigned cast keeps bytes from 0x80 up, such as UTF-8 text, from counting as negative and
    // being blanked.
    std::string line = raw;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    if (trim(line).empty()) return;

    // The slash must be the very first character: " /help" is ordinary chat. "/give  a b " runs
    // "give" with "a b".
    if (line[0] == '/') {
        std::string rest = line.substr(1);
        size_t sp = rest.find(' ');
        std::string cmd = rest.substr(0, sp);
        std::string param = sp == std::string::npos ? "" : trim(rest.substr(sp + 1));
        if (cmd.empty()) {
            deliver(name, "Empty command.");
            return;
        }
        auto [ok, reply] = run_chatcommand(name, cmd, param);
        (void)ok;
        // Sent through the online check again, since the command may have removed the player.
        if (!reply.empty()) send_chat_message_to_player(name, reply);
        return;
    }

    // Copied: a handler may register more handlers.
    auto handlers = handlers_;
    // The first handler to return true takes the line and ends its processing. One that throws is
    // logged and the next one still runs.
    for (auto& h : handlers) {
        try {
            if (h(name, line)) return;
        } catch (const std::exception& e) {
            game_.log().error("chat", std::string("A chat-message handler failed: ") + e.what());
        }
    }
    // Checked after the handlers, so they also see lines from players who may not shout.
    if (!missing_privs(name, {"shout"}).empty()) {
        send_chat_message_to_player(name, "You don't have permission to shout.");
        return;
    }
    game_.log().action("chat", "CHAT: <" + name + "> " + line);
    send_chat_message("<" + name + "> " + line);
}

// Walks back from the newest line to collect at most n that the player could see, then reverses
// them to oldest first.
std::vector<std::string> Chat::recent(const std::string& player, size_t n) const {
    std::vector<std::string> out;
    for (auto it = journal_.rbegin(); it != journal_.rend() && out.size() < n; ++it)
        if (it->to.empty() || it->to == player) out.push_back(it->text);
    std::reverse(out.begin(), out.end());
    return out;
}

// A named command is described, with its privileges, even to a player who may not run it; the
// plain list shows only those the player may run. "/help /help" works like "/help help".
std::pair<bool, std::string> Chat::help(const std::string& name, const std::string& param) {
    std::string want = param;
    if (!want.empty() && want[0] == '/') want.erase(0, 1);
    if (!want.empty()) {
        auto it = commands_.find(want);
        if (it == commands_.end()) return {false, "No command /" + want + "."};
        std::string text = "/" + want;
        if (!it->second.params.empty()) text += " " + it->second.params;
        if (!it->second.description.empty()) text += ": " + it->second.description;
        if (!it->second.privs.empty()) text += " (needs: " + join(it->second.privs, ", ") + ")";
        return {true, text};
    }
    std::vector<std::string> mine;
    for (auto& [cmd, def] : commands_)
        if (missing_privs(name, def.privs).empty()) mine.push_back("/" + cmd);
    return {true, "Commands: " + join(mine, " ")};
}

bool Chat::player_online(const std::string& name) const { return world::find_player(game_, name) != nullptr; }

std::vector<std::string> Chat::missing_privs(const std::string& name, const std::vector<std::string>& privs) const {
    return world::missing_privs(game_, name, privs);
}

}  // namespace engine
