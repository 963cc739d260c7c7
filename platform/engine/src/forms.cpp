/*
 * Keeps the one form each player has open and checks what comes back against it before a handler
 * sees it. The show functions parse a formspec and store it through open, which replaces the
 * player's previous form. submit then picks the form, filters the fields and passes them to the
 * node's handler or to the registered handlers. An empty form name stands for the inventory form,
 * whose text is read from the actor again at each use, since it can change while the form is open.
 */
#include "engine/forms.hpp"

#include <algorithm>
#include <cmath>

#include "engine/game.hpp"
#include "engine/inventories.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "world_access.hpp"

namespace engine {

namespace {

// Cuts a text to at most `max` bytes without splitting a UTF-8 character.
std::string cut(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    // Steps back while the first byte left out is a UTF-8 continuation byte. For "aé", which is 3
    // bytes, a limit of 2 would fall inside the "é", so only "a" is returned.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Replaces each "${name}" with the metadata field of that name, or with nothing if there is no
// such field. Inserted values are not scanned again, so a value that contains "${" stays literal.
std::string fill_meta(const std::string& formspec, const std::map<std::string, std::string>& fields) {
    std::string out;
    out.reserve(formspec.size());
    size_t i = 0;
    while (i < formspec.size()) {
        size_t start = formspec.find("${", i);
        if (start == std::string::npos) break;
        size_t end = formspec.find('}', start + 2);
        // An opening without its closing brace ends the replacement, and the rest is copied as it
        // stands.
        if (end == std::string::npos) break;
        out.append(formspec, i, start - i);
        auto it = fields.find(formspec.substr(start + 2, end - start - 2));
        // Escaped, because a stored "]" or ";" would otherwise end the element or shift its
        // arguments.
        if (it != fields.end()) out += formspec_escape(it->second);
        i = end + 1;
    }
    out.append(formspec, i, std::string::npos);
    return out;
}

}  // namespace

Forms::Forms(Game& game) : game_(game) {
    // Needs the game's Players to exist already. The callback keeps a pointer to this object, so
    // it must not run after Forms is gone.
    game_.players().register_on_leaveplayer([this](Player& p) { player_left(p.name()); });
}

void Forms::open(const std::string& player, OpenForm form) {
    ++forms_shown_;
    auto& slot = open_[player];
    slot = std::move(form);
    // The hook gets a reference to the stored entry, which is valid only until that entry is
    // erased.
    if (on_show_) on_show_(player, slot);
}

void Forms::show_formspec(const std::string& player, const std::string& formname, const std::string& formspec) {
    Actor* actor = world::find_player(game_, player);
    if (!actor) {
        game_.log().info("forms", "Form \"" + formname + "\" not shown: \"" + player + "\" is not connected");
        return;
    }
    // Showing a form with an empty name also makes it the player's inventory form, so later reads
    // of the actor's text agree with what is open.
    if (formname.empty()) actor->set_inventory_formspec(formspec);
    open(player, OpenForm{formname, formspec, std::nullopt, "", parse_formspec(formspec)});
}

// An empty name closes whatever is open. Any other name must match, so a late request to close an
// old form leaves a newer one alone.
void Forms::close_formspec(const std::string& player, const std::string& formname) {
    auto it = open_.find(player);
    if (it != open_.end() && (formname.empty() || it->second.formname == formname)) open_.erase(it);
}

std::optional<OpenForm> Forms::open_form(const std::string& player) const {
    auto it = open_.find(player);
    if (it == open_.end()) return std::nullopt;
    if (it->second.formname.empty()) {
        // The inventory form shows the player's current text.
        Actor* actor = world::find_player(game_, player);
        std::string text = actor ? actor->get_inventory_formspec() : "";
        // If the text changed since the form was shown, a newly parsed copy is returned; the
        // stored entry is not updated.
        if (text != it->second.formspec) return OpenForm{"", text, std::nullopt, "", parse_formspec(text)};
    }
    return it->second;
}

void Forms::show_inventory(const std::string& player) {
    Actor* actor = world::find_player(game_, player);
    if (!actor) return;
    std::string text = actor->get_inventory_formspec();
    if (text.empty()) {
        game_.log().info("forms", "\"" + player + "\" has no inventory form");
        return;
    }
    open(player, OpenForm{"", text, std::nullopt, "", parse_formspec(text)});
}

std::optional<std::string> Forms::node_formspec(Vec3 pos) const {
    auto fields = world::node_meta_fields(game_, round(pos));
    auto it = fields.find("formspec");
    if (it == fields.end() || it->second.empty()) return std::nullopt;
    // The formspec is itself a metadata field, and its placeholders are filled from the same set
    // of fields.
    return fill_meta(it->second, fields);
}

void Forms::show_node_formspec(const std::string& player, Vec3 pos) {
    // Rounded once, so that the stored position, the node name and the form's location string all
    // refer to the same node.
    pos = round(pos);
    if (!world::find_player(game_, player)) return;
    auto name = world::node_name(game_, pos);
    auto text = name ? node_formspec(pos) : std::nullopt;
    if (!text) {
        game_.log().info("forms", "The node at " + to_string(pos) + " has no form to show");
        return;
    }
    // Text is set only when a name was found, so both can be dereferenced here. The location
    // string is the form name submit must match, and the node name is kept to notice a replaced
    // node.
    OpenForm form{InventoryLocation::node(pos).to_string(), *text, pos, *name, parse_formspec(*text)};
    open(player, std::move(form));
}

void Forms::register_on_player_receive_fields(ReceiveFieldsFn fn) {
    if (fn) handlers_.push_back(std::move(fn));
}

// Counts and logs a refusal, and returns false so that submit can return the call directly. The
// names are cut to keep the log line short.
bool Forms::drop(const std::string& player, const std::string& formname, const std::string& why) {
    ++dropped_;
    game_.log().warning("forms", "Submission of form \"" + cut(formname, 200) + "\" from \"" + cut(player, 40) +
                                     "\" dropped: " + why);
    return false;
}

// Returns only the fields this form could have sent, within the count and size limits. All that
// was dropped or cut is reported in a single warning.
FormFields Forms::filter(const std::string& player, const OpenForm& form, const FormFields& fields) {
    FormFields out;
    std::vector<std::string> unknown;
    size_t cut_texts = 0, over = 0;
    for (auto& [name, value] : fields) {
        bool ok = false;
        if (name == "quit" || name == "key_enter") {
            ok = true;
        } else if (name == "key_enter_field") {
            const FormElement* e = find_element(form.elements, value);
            // The value here is the name of a field, so it must match a text input of this form.
            ok = e && e->is_text_input();
        } else if (const FormElement* e = find_element(form.elements, name)) {
            ok = true;
            if (e->type == "dropdown") {
                if (e->index_event) {
                    auto n = parse_number(value);
                    // The index must be a whole number within the list: with 3 items "2" passes,
                    // while "0", "4" and "2.5" do not.
                    ok = n && *n >= 1 && *n <= double(e->items.size()) && *n == std::floor(*n);
                } else {
                    ok = std::find(e->items.begin(), e->items.end(), value) != e->items.end();
                }
            }
        }
        if (!ok) {
            // Only the first 8 names are kept for the log, so a large submission cannot produce a
            // huge line.
            if (unknown.size() < 8) unknown.push_back(cut(name, 40));
            continue;
        }
        // Checked after validity, so refused fields do not use up places.
        if (out.size() >= kMaxFields) {
            ++over;
            continue;
        }
        if (value.size() > kMaxFieldBytes) ++cut_texts;
        out[name] = cut(value, kMaxFieldBytes);
    }
    if (!unknown.empty() || over || cut_texts) {
        std::string why;
        for (auto& u : unknown) why += (why.empty() ? "" : ", ") + ("\"" + u + "\"");
        std::string msg = "Submission of form \"" + cut(form.formname, 200) + "\" from \"" + player + "\":";
        if (!unknown.empty()) msg += " fields the form does not offer (or values it cannot send) dropped: " + why + ";";
        if (over) msg += " " + std::to_string(over) + " fields past " + std::to_string(kMaxFields) + " dropped;";
        if (cut_texts) msg += " " + std::to_string(cut_texts) + " texts cut to " + std::to_string(kMaxFieldBytes) + " bytes;";
        game_.log().warning("forms", msg);
    }
    return out;
}

// Returns false if the submission was dropped. True means it got as far as the handlers, even if
// one of them threw or none exists.
bool Forms::submit(const std::string& player, const std::string& formname, const FormFields& fields) {
    Actor* actor = world::find_player(game_, player);
    if (!actor) return drop(player, formname, "the player is not connected");
    OpenForm form;
    auto it = open_.find(player);
    // The inventory form may be submitted without having been opened through this class, but not
    // while a form with another name is open.
    bool inventory = formname.empty() && (it == open_.end() || it->second.formname.empty());
    if (inventory) {
        std::string text = actor->get_inventory_formspec();
        if (text.empty()) return drop(player, formname, "the player has no inventory form");
        form = OpenForm{"", text, std::nullopt, "", parse_formspec(text)};
    } else if (it != open_.end() && it->second.formname == formname) {
        // A copy, so that erasing the entry below, or a handler showing another form, does not
        // touch the form in use.
        form = it->second;
    } else {
        return drop(player, formname, "that form is not open");
    }
    FormFields clean = filter(player, form, fields);
    auto q = clean.find("quit");
    // The entry is erased before the handlers run; done afterwards, it could remove a form that a
    // handler had just opened under the same name.
    if (q != clean.end() && q->second == "true") {
        auto now = open_.find(player);
        if (now != open_.end() && now->second.formname == formname) open_.erase(now);
    }

    if (form.node_pos) {
        auto name = world::node_name(game_, *form.node_pos);
        // Another node may have taken this place since the form was shown, and its handler must
        // not get fields meant for the old one.
        if (!name || *name != form.node_name)
            return drop(player, formname, "the node it belongs to is gone");
        const NodeDef* def = game_.registry().node(*name);
        if (def && def->on_receive_fields) {
            try {
                def->on_receive_fields(*form.node_pos, formname, clean, actor);
            } catch (const std::exception& e) {
                game_.log().error("forms", "The form handler of " + *name + " failed: " + e.what());
            }
        }
        return true;
    }
    // Copied: a handler may register another.
    auto handlers = handlers_;
    for (auto& h : handlers) {
        try {
            // The first handler that returns true ends the chain. One that throws is logged and
            // the next still gets its turn.
            if (h(*actor, formname, clean)) break;
        } catch (const std::exception& e) {
            game_.log().error("forms", "A form handler failed on \"" + formname + "\": " + e.what());
        }
    }
    return true;
}

void Forms::player_left(const std::string& player) { open_.erase(player); }

}  // namespace engine
