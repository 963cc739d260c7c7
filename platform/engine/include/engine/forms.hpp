#pragma once
// Forms shown to players and the submissions they send back.
//
// A player has at most one open form; showing another replaces it. Form name "" is the player's
// inventory form. A submission (what a client sends) is checked before any handler sees it:
//   - it must name the form the player has open; a "" submission is also taken while no form is
//     open and the player has an inventory form (the inventory opens on the client's side).
//     Anything else is forged: logged and dropped;
//   - fields the form does not offer are dropped (the names of its buttons, text inputs,
//     drop-downs, checkboxes, tables, tabs, plus "quit", "key_enter" and "key_enter_field" naming
//     one of its fields); a drop-down value that is not one of its entries is dropped;
//   - at most kMaxFields fields are kept, and each text is cut to kMaxFieldBytes (at a character
//     boundary);
//   - "quit" = "true" closes the form before the handlers run (a handler may show a new one).
// Node forms (shown from node metadata "formspec", form name "nodemeta:x,y,z") go only to the
// node definition's on_receive_fields, and only while the same node is still at that position.
// Other forms go to the global handlers in registration order; a true result stops the later ones.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/form_parser.hpp"
#include "engine/types.hpp"

namespace engine {

struct OpenForm {
    std::string formname;
    std::string formspec;
    std::optional<Vec3> node_pos;     // set for node forms
    std::string node_name;            // the node shown, re-checked at submission
    std::vector<FormElement> elements;  // formspec parsed
};

class Forms {
public:
    static constexpr size_t kMaxFieldBytes = 64 * 1024;
    static constexpr size_t kMaxFields = 256;

    using ReceiveFieldsFn = std::function<bool(Actor& player, const std::string& formname, const FormFields& fields)>;

    explicit Forms(Game& game);

    // Opens the form on the player's screen (replacing any open form). Formname "" shows it as
    // the inventory form and makes it the player's inventory form. An unknown player: logged.
    void show_formspec(const std::string& player, const std::string& formname, const std::string& formspec);
    // Closes the player's form if it has that name; "" closes whatever is open.
    void close_formspec(const std::string& player, const std::string& formname);
    std::optional<OpenForm> open_form(const std::string& player) const;

    // Opens the player's inventory form (Actor::get_inventory_formspec) as the client does when
    // the player presses the inventory key. A "" submission is checked against that text as it is
    // at the time of the submission.
    void show_inventory(const std::string& player);

    // Shows the node's metadata "formspec" with every "${key}" replaced by that metadata text,
    // escaped (an absent key gives ""). Nothing happens without a "formspec" (logged).
    void show_node_formspec(const std::string& player, Vec3 pos);
    // The text show_node_formspec would show; nothing when the node has no "formspec".
    std::optional<std::string> node_formspec(Vec3 pos) const;

    void register_on_player_receive_fields(ReceiveFieldsFn fn);

    // A client's submission; see the rules at the top. Returns whether it was taken.
    bool submit(const std::string& player, const std::string& formname, const FormFields& fields);

    // Forgets the player's forms (called when the player leaves).
    void player_left(const std::string& player);

    // Called after every form shown (the console prints it).
    void set_on_show(std::function<void(const std::string& player, const OpenForm& form)> fn) {
        on_show_ = std::move(fn);
    }
    size_t forms_shown() const { return forms_shown_; }
    size_t submissions_dropped() const { return dropped_; }

private:
    void open(const std::string& player, OpenForm form);
    FormFields filter(const std::string& player, const OpenForm& form, const FormFields& fields);
    bool drop(const std::string& player, const std::string& formname, const std::string& why);

    Game& game_;
    std::unordered_map<std::string, OpenForm> open_;
    std::vector<ReceiveFieldsFn> handlers_;
    std::function<void(const std::string&, const OpenForm&)> on_show_;
    size_t forms_shown_ = 0;
    size_t dropped_ = 0;
};

}  // namespace engine
