// The bot spawner node: placed and configured by a player, it adds bots of one kind (or of random
// villager kinds) at an interval while fewer than a set number of bots are active.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/chat.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// The order is part of the saved data: entry i is stored in "mese" as i + 2, because 1 stands for
// the dropdown's heading. So "spawn_on_send" at index 1 is saved as 3, the value spawner_signal_on
// tests for, and reordering would change the meaning of nodes already placed.
const char* const kModes[] = {"send_on_spawn", "spawn_on_send", "send_on_reach_number", "send_on_reach_no_spawn"};

// The bounds are applied before the conversion because casting an out-of-range double to int is
// undefined: 3.9 gives 3 and 1e12 gives 2000000000.
int clamp_int(double v) { return int(std::clamp(std::trunc(v), -2e9, 2e9)); }

// The owner, or a player who may bypass protection.
bool may_change(engine::Game& game, const engine::NodeMeta* meta, const std::string& name) {
    // An empty name must fail first: a node placed without a placer stores an empty owner, which
    // would otherwise match it.
    if (name.empty()) return false;
    if (meta && meta->get_string("owner") == name) return true;
    return game.players().has_priv(name, "protection_bypass");
}

}  // namespace

// Pairs the kind with an extra spawn height. A random pick brings its own spawn_y, while a kind
// stored by name gets 0. No value means nothing matched, which makes spawner_timer stop.
std::optional<std::pair<RegisteredBot, double>> Orvik::spawner_kind(const std::string& stored) {
    if (stored == "random_npc") {
        // Each later kind replaces the choice with a chance of 1 in 4.
        const RegisteredBot* choice = nullptr;
        for (const auto& [name, rec] : registered_bots) {
            if (rec.type != "npc") continue;
            // The first npc kind is taken outright, so the choice stays null only if there is
            // none. With three kinds the odds are 9/16, 3/16 and 4/16 in map order.
            if (!choice || chance(4)) choice = &rec;
        }
        if (!choice) return std::nullopt;
        return std::make_pair(*choice, choice->spawn_y);
    }
    auto it = registered_bots.find(stored);
    if (it == registered_bots.end()) return std::nullopt;
    return std::make_pair(it->second, 0.0);
}

void Orvik::spawner_spawn(Vec3 pos, const RegisteredBot& kind, double extra_y) {
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    const std::string team_name = meta ? meta->get_string("team") : "";
    const std::string color = meta ? meta->get_string("color") : "";
    // The entity goes one node above the spawner plus the kind's extra: a spawner at y 10 with an
    // extra of 1 spawns at y 12.
    engine::ObjectRef obj = game.objects().add_entity(pos + Vec3{0, 1 + extra_y, 0}, kind.bot);
    if (!obj.valid()) return;
    obj.set_yaw(random(0, 6));
    Bot* b = is_bot(obj);
    if (!b) return;
    // An empty team keeps whatever team the bot got when it was added.
    if (!team_name.empty()) b->team = team_name;
    // An empty or bad colour is no colour: the name tag stays as the bot's activation set it.
    obj.set_nametag_attributes(b->botname, "#" + color);
    b->namecolor = color;
}

// Each tick adds at most one bot. Below the limit, mode 2 also sends a signal for the bot it
// spawns; at the limit, mode 4 signals once.
bool Orvik::spawner_timer(Vec3 pos) {
    engine::NodeMeta* meta = game.map().get_meta(pos);
    if (!meta) return false;
    auto kind = spawner_kind(meta->get_string("bot"));
    if (!kind) return false;  // the kind is gone: stopped for good
    // Without the signals package the stored mode is ignored and the node acts as a plain spawner.
    const int mode = has_signals ? meta->get_int("mese") : 1;
    // The test is strict: n = 3 passes with 0, 1 or 2 bots active and fails at 3. Every spawner
    // compares against the same active_num, so bots from one count against another.
    if (meta->get_int("n") > active_num) {
        meta->set_int("reach", 0);
        if (mode != 5) {
            spawner_spawn(pos, kind->first, kind->second);
            if (mode == 2 && signals.receptor_on) signals.receptor_on(pos);
        }
    } else if (mode == 4 && meta->get_int("reach") == 0) {
        // "reach" is a latch: it holds mode 4 to one signal until a tick finds the count below n
        // again and clears it.
        meta->set_int("reach", 1);
        if (signals.receptor_on) signals.receptor_on(pos);
    }
    // The off signal is scheduled whether or not this tick sent an on. Its 1.5 seconds are shorter
    // than the 2 second minimum the form allows for the timer, so a pulse ends before the next
    // tick.
    if (has_signals)
        game.scheduler().after(1.5, [this, pos] {
            if (signals.receptor_off) signals.receptor_off(pos);
        });
    return true;
}

// Only mode 3 reacts to incoming signals. The form handler stops the timer of such a node, so the
// signal takes its place, with the same limit test and at most one bot per signal.
void Orvik::spawner_signal_on(Vec3 pos) {
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    if (!meta || game.map().get_node(pos).name != kSpawnerNode) return;
    if (!has_signals || meta->get_int("mese") != 3) return;
    auto kind = spawner_kind(meta->get_string("bot"));
    if (kind && meta->get_int("n") > active_num) spawner_spawn(pos, kind->first, kind->second);
}

std::string Orvik::spawnerform_text(Vec3 pos) const {
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    auto get = [meta](const char* key) { return meta ? meta->get_string(key) : std::string(); };
    auto esc = [](const std::string& s) { return engine::formspec_escape(s); };
    const std::string stored = get("bot");
    // A node with no stored kind shows 1 instead of an empty number.
    const std::string n = stored.empty() ? "1" : get("n");

    std::string entries = "random_npc";
    // Dropdown positions count from 1 and "random_npc" holds the first, so kinds start at 2: with
    // kinds a and b, a stored "b" selects 3. A stored name that matches nothing leaves 0, no
    // selection.
    int selected = stored == "random_npc" ? 1 : 0;
    int index = 1;
    for (const auto& [name, rec] : registered_bots) {
        entries += "," + esc(name);
        ++index;
        if (name == stored) selected = index;
    }
    auto kind = registered_bots.find(stored);
    const std::string button = kind != registered_bots.end()
                                   ? "item_image_button[3,0.9;0.5,0.5;" + esc(kind->second.item) + ";imgbut;]"
                                   : "item_image_button[3,0.9;0.5,0.5;;show;]";

    std::string text = "size[3.5,2.5]";
    text += "field[0.3,0.3;1,1;n;;" + esc(n) + "]";
    text += "tooltip[n;" + esc("Spawn when there are less bots then...") + "]";
    text += "field[1.3,0.3;1,1;time;;" + esc(get("t")) + "]";
    text += "tooltip[time;Timer]";
    text += "dropdown[0,0.9;3;bot;" + entries + ";" + std::to_string(selected) + "]";
    text += button;
    text += "button_exit[2.2,0;1.3,1;set;Set]";
    text += "field[0.3,2;1.5,1;team;;" + esc(get("team")) + "]";
    text += "tooltip[team;" + esc("Team: set team name, or leave empty for default teams") + "]";
    text += "field[1.8,2;1.5,1;color;;" + esc(get("color")) + "]";
    text += "tooltip[color;" + esc("Nametag color (e.g c50032) (RedGreenBlue (RRGGBB)") + "]";
    if (has_signals) {
        // The heading occupies position 1, which makes the stored mode number equal to the
        // dropdown position. The clamp below turns an unset 0 into 1.
        std::string modes = esc(std::string(signals::kPackage) + "...");
        for (const char* m : kModes) modes += std::string(",") + m;
        const int mode = meta ? std::clamp(meta->get_int("mese"), 1, 5) : 1;
        text += "dropdown[0,1.5;4;mese;" + modes + ";" + std::to_string(mode) + "]";
    }
    return text;
}

void Orvik::spawnerform(const std::string& player, Vec3 pos) {
    // The form carries no position, so this record is what ties a later submission to its node.
    spawneruser[player] = pos;
    const std::string text = spawnerform_text(pos);
    // The text is fixed now but shown 0.1 seconds later; the player may have left by then, hence
    // the connection test.
    game.scheduler().after(0.1, [this, player, text] {
        if (game.players().is_connected(player)) game.forms().show_formspec(player, kSpawnerForm, text);
    });
}

// The callbacks registered here keep plain pointers to the game and to o, so both must outlive the
// registration.
void load_other(engine::Game& game, Orvik& o) {
    engine::NodeDef d;
    d.name = kSpawnerNode;
    d.description = "orvik spawner";
    d.tiles = {"default_steel_block.png"};
    d.groups = {{"cracky", 2}};
    d.drawtype = "nodebox";
    d.node_box.type = "fixed";
    d.node_box.fixed = {engine::Box{-0.5, -0.5, -0.5, 0.5, -0.4, 0.5}};
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.walkable = false;
    engine::Game* g = &game;
    Orvik* op = &o;
    d.can_dig = [g](Vec3 pos, engine::Actor* player) {
        return player && may_change(*g, g->map().find_meta(pos), player->get_player_name());
    };
    // Stores the defaults but starts no timer; the form handler does that when the form is set or
    // closed.
    d.after_place_node = [g, op](Vec3 pos, engine::Actor* placer, engine::ItemStack&, const engine::PointedThing&) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return false;
        // Without a placer the owner is empty, and may_change then accepts only holders of the
        // bypass privilege.
        const std::string owner = placer ? placer->get_player_name() : "";
        meta->set_string("owner", owner);
        meta->set_string("team", op->default_team);
        meta->set_string("color", "ffffff");
        meta->set_string("infotext", "Spawner by " + owner);
        meta->set_int("n", 1);
        meta->set_string("bot", "1");
        meta->set_int("mese", 1);
        meta->set_int("reach", 0);
        meta->set_int("t", 120);
        return false;
    };
    d.on_rightclick = [g, op](Vec3 pos, const engine::Node&, engine::Actor* clicker, engine::ItemStack,
                              const engine::PointedThing*) -> std::optional<engine::ItemStack> {
        if (!clicker) return std::nullopt;
        const std::string name = clicker->get_player_name();
        if (may_change(*g, g->map().find_meta(pos), name)) op->spawnerform(name, pos);
        return std::nullopt;
    };
    // The elapsed time is dropped, so a late tick still counts as one and bots are not made up
    // for.
    d.on_timer = [op](Vec3 pos, double) { return op->spawner_timer(pos); };
    signals::declare(d, signals::Receptor{});
    signals::declare(d, signals::Effector{.action_on = [op](Vec3 pos) { op->spawner_signal_on(pos); }});
    game.registry().register_node(d);

    game.forms().register_on_player_receive_fields([g, op](engine::Actor& player, const std::string& formname,
                                                           const engine::FormFields& fields) {
        if (formname != kSpawnerForm) return false;
        const std::string name = player.get_player_name();
        auto rec = op->spawneruser.find(name);
        // The record is erased once the form is set or closed, so a repeated submission ends here
        // without effect.
        if (rec == op->spawneruser.end()) return true;
        const Vec3 pos = rec->second;
        engine::NodeMeta* meta = g->map().get_meta(pos);
        // Checked again at every submission: the node may be gone, or the sender a stranger.
        if (!meta || g->map().get_node(pos).name != kSpawnerNode || !may_change(*g, meta, name)) {
            g->log().action("orvik", "spawner form of " + name + " at " + engine::to_string(pos) + " refused");
            op->spawneruser.erase(rec);
            return true;
        }
        auto field = [&fields](const char* key) -> const std::string* {
            auto it = fields.find(key);
            return it == fields.end() ? nullptr : &it->second;
        };
        // Setting or closing saves the text fields and timer. Other submissions, such as a
        // dropdown change, fall through to store the kind or mode and reopen the form.
        if (field("quit") || field("set")) {
            if (const std::string* n = field("n")) {
                auto v = engine::parse_number(*n);
                meta->set_int("n", v ? clamp_int(*v) : 1);
            }
            // Both end up in the spawned bots' saved records: with the encoding's separators kept,
            // a player's text could write fields of its own into them.
            if (const std::string* t = field("team")) meta->set_string("team", Orvik::clean_text(*t));
            if (const std::string* c = field("color")) meta->set_string("color", Orvik::clean_text(*c));
            if (const std::string* t = field("time")) {
                auto v = engine::parse_number(*t);
                // Text that is no finite number gives 2, as does 0.5, while 5000 gives 999.
                double s = v && std::isfinite(*v) ? std::clamp(*v, 2.0, 999.0) : 2;
                meta->set_int("t", clamp_int(s));
            }
            // This must follow the storing of "t", which start reads back from the metadata.
            engine::NodeTimer timer = g->map().get_timer(pos);
            if (op->has_signals && meta->get_int("mese") == 3)
                timer.stop();
            else
                timer.start(meta->get_int("t"));
            op->spawneruser.erase(name);
            return true;
        }
        if (const std::string* b = field("bot")) {
            meta->set_string("bot", *b);
            meta->set_string("infotext", "Spawner by " + meta->get_string("owner") + " (" + *b + ")");
        }
        if (const std::string* m = field("mese")) {
            // The heading or an unknown text leaves mode 1; "send_on_reach_number" at index 2
            // becomes 4.
            int mode = 1;
            for (int i = 0; i < 4; ++i)
                if (*m == kModes[i]) mode = i + 2;
            meta->set_int("mese", mode);
        }
        // Reopening rebuilds the form from the metadata just written, so the item picture follows
        // the new kind, and it renews the player's record.
        op->spawnerform(name, pos);
        return true;
    });
}

}  // namespace orvik
