// Chests and the bookshelf: lids that open for several players at once, locks with owners and
// keys, blast handling and the conversion of chests stored in the older format.
#include "mods/default/chests.hpp"

#include <map>
#include <memory>

#include "engine/actor.hpp"
#include "engine/chat.hpp"
#include "engine/effects.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"
#include "mods/default/default.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace default_ {

namespace {

// Slots of a chest's "main" list, equal to the 8 by 4 grid that get_chest_formspec draws. Changing
// one without the other leaves slots that cannot be reached or cells without a slot.
constexpr int kChestSlots = 32;
// Slots of the shelf's "books" list: the 8 by 2 grid in bookshelf_formspec, and the number of
// overlays that get_bookshelf_formspec checks.
constexpr int kBookSlots = 16;
// Seconds between lid and form. It is used in both directions: the form appears this long after
// the lid opens, and the lid shuts this long after the form is closed.
constexpr double kFormDelay = 0.2;

// Per-game state shared by the right-click callbacks and the close handler. A right-click writes a
// player's record, and the handler takes it out again and shuts the lid once no other record names
// the same position.
class ChestState : public engine::PackageTable {
public:
    // Keyed by player name, so a player has at most one record and opening a second chest replaces
    // the first. Several players may hold records with the same position.
    std::map<std::string, OpenChest> open_chests;
    // Set once the close handler is registered for this game, because register_chest asks for it
    // again with every chest.
    bool close_handler = false;
};

// Finds the state under its table name or creates it on first use. The returned reference stays
// good only while the game keeps the table, since the local shared pointer ends with this call.
ChestState& chest_state(engine::Game& game) {
    if (ChestState* s = game.table<ChestState>("default_chests")) return *s;
    auto s = std::make_shared<ChestState>();
    game.set_table("default_chests", s);
    return *s;
}

// An action may come without a player; the name is then empty, and the log lines and owner text
// are still built.
std::string name_of(engine::Actor* player) { return player ? player->get_player_name() : ""; }

// Text form of a number for use inside form strings, for both positions and slot coordinates.
std::string num(double v) { return engine::format_number(v); }

// An empty sound name means silence, so a ChestDef may leave its sounds out. Otherwise the sound
// plays quietly at the node, with a hearing limit of 10.
void play_at(engine::Game& game, const std::string& sound, engine::Vec3 pos) {
    if (sound.empty()) return;
    engine::SoundParams params;
    params.pos = pos;
    params.gain = 0.3;
    params.max_hear_distance = 10;
    game.effects().sound_play(engine::SoundSpec{sound, 1.0, 1.0}, params);
}

// Names the node's inventory by absolute position, because the form is shown to a player by name
// and is not stored in the node. The player's list is drawn in two parts: the first 8 slots as one
// row, then 3 rows starting at index 8. The two listring entries pair the chest with the player's
// list for quick moves.
std::string get_chest_formspec(engine::Vec3 pos) {
    const std::string spos = num(pos.x) + "," + num(pos.y) + "," + num(pos.z);
    return "size[8,9]" + default_base::gui_bg + default_base::gui_bg_img + default_base::gui_slots +
           "list[nodemeta:" + spos + ";main;0,0.3;8,4;]" +
           "list[current_player;main;0,4.85;8,1;]" +
           "list[current_player;main;0,6.08;8,3;8]" +
           "listring[nodemeta:" + spos + ";main]" +
           "listring[current_player;main]" + default_base::get_hotbar_bg(0, 4.85);
}

// Looks at the node directly above and decides whether the lid may swing up. Unknown nodes count
// as obstructing. Air, signs, torches and wall-mounted node boxes let the lid through; everything
// else blocks it. A blocked chest still opens its form, only its node stays the closed one.
bool chest_lid_obstructed(engine::Game& game, engine::Vec3 pos) {
    const engine::Node above = game.map().get_node(pos + engine::Vec3(0, 1, 0));
    const engine::NodeDef* def = game.registry().node(above.name);
    if (!def) return true;
    if (def->drawtype == "airlike" || def->drawtype == "signlike" || def->drawtype == "torchlike") return false;
    if (def->drawtype == "nodebox" && def->paramtype2 == "wallmounted") return false;
    return true;
}

// The part of the shelf form that does not depend on its contents. It says "context" instead of a
// position because this form is stored in the shelf's own metadata.
std::string bookshelf_formspec() {
    return "size[8,7;]" + default_base::gui_bg + default_base::gui_bg_img + default_base::gui_slots +
           "list[context;books;0,0.3;8,2;]" +
           "list[current_player;main;0,2.85;8,1;]" +
           "list[current_player;main;0,4.08;8,3;8]" +
           "listring[context;books]" +
           "listring[current_player;main]" + default_base::get_hotbar_bg(0, 2.85);
}

// With no inventory every slot shows its overlay.
std::string get_bookshelf_formspec(const engine::Inventory* inv) {
    std::string form = bookshelf_formspec();
    // Slot i sits at column i % 8 and row i / 8, where the integer division is intended: i = 9
    // gives column 1 and height 0.3 + 1 = 1.3, the second row. Inventory slots count from 1, hence
    // i + 1. Filled slots are skipped so that the overlay does not cover the book.
    for (int i = 0; i < kBookSlots; ++i) {
        if (inv && !inv->get_stack("books", i + 1).empty()) continue;
        form += "image[" + num(i % 8) + "," + num(0.3 + i / 8) + ";1,1;default_bookshelf_slot.png]";
    }
    return form;
}

// Uses find_meta, which may yield nothing; a node without metadata counts as empty and can
// therefore be dug.
bool list_empty(engine::Game& game, engine::Vec3 pos, const std::string& list) {
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    return !meta || meta->inventory().is_empty(list);
}

// Registers one handler for all chest kinds of a game. The record's swap name tells it which
// closed node to return to, so it needs no knowledge of the kinds.
void register_close_handler(engine::Game& game) {
    ChestState& st = chest_state(game);
    if (st.close_handler) return;
    st.close_handler = true;
    // The callbacks keep this pointer, so the game must outlive them.
    engine::Game* g = &game;
    game.forms().register_on_player_receive_fields([g](engine::Actor& player, const std::string& formname,
                                                       const engine::FormFields& fields) {
        // Only the closing of the lid form matters here. The form opened with a key has another
        // name, "default:chest_locked", and passes by, since that way in neither lifts a lid nor
        // makes a record.
        if (formname != "default:chest" || !fields.count("quit")) return false;
        ChestState& s = chest_state(*g);
        const std::string pn = player.get_player_name();
        auto it = s.open_chests.find(pn);
        if (it == s.open_chests.end()) return false;
        // A copy, because the erase below ends the life of the map entry and the delayed action
        // needs the position, sound and name later.
        const OpenChest rec = it->second;
        const engine::Node node = g->map().get_node(rec.pos);
        // The player's own record has to go before the search below, or it would match its own
        // position and the lid would never shut.
        s.open_chests.erase(it);
        for (const auto& [other, r] : s.open_chests)
            if (r.pos == rec.pos) return true;  // someone still has it open
        const std::string closed = "default:" + rec.swap;
        const std::string open = closed + "_open";
        // The facing is read now and put back with the closed node, so the chest does not turn
        // when it shuts.
        const uint8_t facing = node.param2;
        g->scheduler().after(kFormDelay, [g, rec, closed, open, facing] {
            // A chest blown up or replaced meanwhile stays gone: only a chest is shut.
            const std::string now = g->map().get_node(rec.pos).name;
            if (now != open && now != closed) return;
            // An obstructed chest was never swapped and is still the closed node: it needs no
            // swap, but its closing sound is played all the same.
            if (now == open) g->map().swap_node(rec.pos, engine::Node{closed, 0, facing});
            play_at(*g, rec.sound, rec.pos);
        });
        return true;
    });
}

}  // namespace

// Hands out a copy, so the caller's record stays valid after the player closes the chest and the
// map entry is erased.
std::optional<OpenChest> open_chest(engine::Game& game, const std::string& player) {
    ChestState& st = chest_state(game);
    auto it = st.open_chests.find(player);
    if (it == st.open_chests.end()) return std::nullopt;
    return it->second;
}

// Builds one definition d with everything the two nodes share, adds the callbacks of a plain or a
// locked chest, then derives the open and the closed node from it. Both nodes therefore answer
// right-clicks, inventory moves and blasts alike, whichever of them stands in the map.
void register_chest(engine::Game& game, const std::string& name, const ChestDef& def) {
    register_close_handler(game);
    engine::Game* g = &game;
    const std::string closed_name = "default:" + name;
    const std::string open_name = closed_name + "_open";
    const bool locked = def.protected_;

    engine::NodeDef d;
    d.description = def.description;
    d.sounds = def.sounds;
    d.groups = def.groups;
    d.drawtype = "mesh";
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.legacy_facedir_simple = true;
    d.is_ground_content = false;

    // Copies for the callbacks below. They run long after this call, when the caller's definition
    // may be gone, so they must not hold a reference to def.
    const std::string sound_open = def.sound_open, sound_close = def.sound_close, description = def.description;

    // Checks access, plays the sound, lifts the lid if there is room, then schedules the form and
    // records the opening. The stack in hand is returned unchanged on every path.
    d.on_rightclick = [g, name, locked, sound_open, sound_close, open_name](
                          engine::Vec3 pos, const engine::Node& node, engine::Actor* clicker,
                          engine::ItemStack itemstack, const engine::PointedThing*) -> std::optional<engine::ItemStack> {
        if (!clicker) return itemstack;
        // Only locked chests ask for access. The check stands before the sound and the swap, so a
        // refused player leaves no trace on the chest and gets no record.
        if (locked && !default_base::can_interact_with_node(*g, clicker, pos)) return itemstack;
        const std::string pn = clicker->get_player_name();
        play_at(*g, sound_open, pos);
        // Both params are carried over to keep the facing. The form reads the inventory at this
        // same position afterwards, so the change must be one that keeps the node's metadata.
        if (!chest_lid_obstructed(*g, pos)) g->map().swap_node(pos, engine::Node{open_name, node.param1, node.param2});
        const std::string form = get_chest_formspec(pos);
        // Captures the name and not the actor, as the player may have left before the delay is
        // over.
        g->scheduler().after(kFormDelay, [g, pn, form] { g->forms().show_formspec(pn, "default:chest", form); });
        // Recorded at once rather than with the delayed form, so another viewer's close already
        // counts this player and leaves the lid up.
        chest_state(*g).open_chests[pn] = OpenChest{pos, sound_close, name};
        return itemstack;
    };

    if (!locked) {
        d.on_construct = [g, description](engine::Vec3 pos) {
            engine::NodeMeta* meta = g->map().get_meta(pos);
            if (!meta) return;
            meta->set_string("infotext", description);
            meta->inventory().set_size("main", kChestSlots);
            meta->inventory().set_width("main", 8);
        };
        // A plain chest belongs to nobody, so being empty is the only condition for digging it.
        d.can_dig = [g](engine::Vec3 pos, engine::Actor*) { return list_empty(*g, pos, "main"); };
        // The contents are collected before the node is removed, since they are read from its
        // position. The chest itself is dropped under its closed name, even if it stood open.
        d.on_blast = [g, closed_name](engine::Vec3 pos, double) {
            std::vector<engine::ItemStack> drops;
            default_base::get_inventory_drops(*g, pos, "main", drops);
            drops.emplace_back(closed_name);
            g->map().remove_node(pos);
            return drops;
        };
    } else {
        // The owner stays empty here because construction does not know the placer;
        // after_place_node fills it in.
        d.on_construct = [g, description](engine::Vec3 pos) {
            engine::NodeMeta* meta = g->map().get_meta(pos);
            if (!meta) return;
            meta->set_string("infotext", description);
            meta->set_string("owner", "");
            meta->inventory().set_size("main", kChestSlots);
            meta->inventory().set_width("main", 8);
        };
        d.after_place_node = [g, description](engine::Vec3 pos, engine::Actor* placer, engine::ItemStack&,
                                              const engine::PointedThing&) {
            engine::NodeMeta* meta = g->map().get_meta(pos);
            if (!meta) return false;
            const std::string owner = name_of(placer);
            meta->set_string("owner", owner);
            meta->set_string("infotext", description + " (owned by " + owner + ")");
            return false;
        };
        // Digging needs both an empty list and access to the node, so a stranger cannot take away
        // even an empty locked chest.
        d.can_dig = [g](engine::Vec3 pos, engine::Actor* player) {
            return list_empty(*g, pos, "main") && default_base::can_interact_with_node(*g, player, pos);
        };
        // The number returned is how many items may move: the full count with access, 0 without.
        // It is checked for each action, so having the form on screen is not enough to move items.
        d.allow_metadata_inventory_move = [g](engine::Vec3 pos, const std::string&, int, const std::string&, int,
                                              int count, engine::Actor* player) {
            return default_base::can_interact_with_node(*g, player, pos) ? count : 0;
        };
        d.allow_metadata_inventory_put = [g](engine::Vec3 pos, const std::string&, int, const engine::ItemStack& stack,
                                             engine::Actor* player) {
            return default_base::can_interact_with_node(*g, player, pos) ? stack.count : 0;
        };
        // Taking has the same parameters and the same rule as putting, so one callback serves
        // both.
        d.allow_metadata_inventory_take = d.allow_metadata_inventory_put;
        // Hands back no drops and neither removes the node nor touches its contents, unlike the
        // blast handling of a plain chest.
        d.on_blast = [](engine::Vec3, double) { return std::vector<engine::ItemStack>{}; };
        // Shows the contents to the holder of a key whose secret equals the one stored in the
        // chest. A key that does not fit does nothing and gives no message.
        d.on_key_use = [g](engine::Vec3 pos, engine::Actor* player) {
            if (!player) return;
            const engine::NodeMeta* meta = g->map().find_meta(pos);
            const std::string lock = meta ? meta->get_string("key_lock_secret") : "";
            const std::string secret = default_base::key_secret(player->get_wielded_item());
            // Empty secrets match nothing: a blank key would open every chest never locked by a key.
            if (secret.empty() || lock.empty() || secret != lock) return;
            g->forms().show_formspec(player->get_player_name(), "default:chest_locked", get_chest_formspec(pos));
        };
        // Gives the secret for a new key, to the owner only. The first key stores the offered
        // secret in the chest; later calls return the stored one, so all keys made for this chest
        // fit together. No result means that no key can be made.
        d.on_skeleton_key_use = [g](engine::Vec3 pos, engine::Actor* player,
                                    const std::string& newsecret) -> std::optional<engine::NodeDef::SkeletonKeyResult> {
            engine::NodeMeta* meta = g->map().get_meta(pos);
            if (!meta || !player) return std::nullopt;
            const std::string owner = meta->get_string("owner");
            const std::string pn = player->get_player_name();
            // An attempt by anyone else is recorded as a protection violation and answered in chat
            // before the call ends without a secret.
            if (owner != pn) {
                g->protection().record_protection_violation(pos, pn);
                g->chat().send_chat_message_to_player(pn, "You do not own this chest.");
                return std::nullopt;
            }
            std::string secret = meta->get_string("key_lock_secret");
            if (secret.empty()) {
                if (newsecret.empty()) return std::nullopt;
                secret = newsecret;
                meta->set_string("key_lock_secret", secret);
            }
            return engine::NodeDef::SkeletonKeyResult{secret, "a locked chest", owner};
        };
    }

    d.on_metadata_inventory_move = [g](engine::Vec3 pos, const std::string&, int, const std::string&, int, int,
                                       engine::Actor* player) {
        g->log().action("default", name_of(player) + " moves stuff in chest at " + engine::to_string(pos));
    };
    d.on_metadata_inventory_put = [g](engine::Vec3 pos, const std::string&, int, const engine::ItemStack& stack,
                                      engine::Actor* player) {
        g->log().action("default",
                        name_of(player) + " moves " + stack.name + " to chest at " + engine::to_string(pos));
    };
    d.on_metadata_inventory_take = [g](engine::Vec3 pos, const std::string&, int, const engine::ItemStack& stack,
                                       engine::Actor* player) {
        g->log().action("default",
                        name_of(player) + " takes " + stack.name + " from chest at " + engine::to_string(pos));
    };

    const std::vector<std::string>& t = def.tiles;
    // A short tile list is allowed: an index past its end takes the last tile, and an empty list
    // gives an empty name. With 2 tiles, index 4 yields t[1].
    auto tile = [&t](size_t i) { return i < t.size() ? t[i] : (t.empty() ? std::string() : t.back()); };

    // Copied here while d is still whole; the closed node takes d over by move further down, so
    // this order must stay.
    engine::NodeDef open = d;
    open.name = open_name;
    open.mesh = "chest_open.obj";
    open.tiles = t;
    // Keeps the open form out of the creative inventory, as it exists only while somebody looks
    // inside.
    open.groups["not_in_creative_inventory"] = 1;
    engine::NodeBox sel;
    sel.type = "fixed";
    // The top is at 3/16 = 0.1875 instead of 0.5, so the box covers the body of the open chest and
    // not the space under the lid.
    sel.fixed = {engine::Box{-0.5, -0.5, -0.5, 0.5, 3.0 / 16, 0.5}};
    open.selection_box = sel;
    engine::Drop drop;
    drop.text = closed_name;
    open.drop = drop;
    // An open chest is never diggable, even when empty. Digging has to wait until the lid is shut
    // and the closed node's own rule applies.
    open.can_dig = [](engine::Vec3, engine::Actor*) { return false; };

    engine::NodeDef closed = std::move(d);
    closed.name = closed_name;
    closed.drawtype = "normal";
    closed.mesh.clear();
    // A plain cube with six faces built from the tile list: the top tile serves above and below,
    // one side is mirrored, and index 4 is the front. The inside tile, index 5, is only of use to
    // the open mesh.
    closed.tiles = {tile(0), tile(0), tile(2) + "^[transformFX", tile(2), tile(2), tile(4)};

    game.registry().register_node(std::move(closed));
    game.registry().register_node(std::move(open));

    engine::NodeActions::Lbm lbm;
    lbm.name = "default:upgrade_" + name + "_v2";
    lbm.nodenames = {closed_name};
    // Converts one stored chest. The form kept in its metadata is cleared because on_rightclick
    // now builds it at each opening. Then the items of the old list "default:chest" go to "main";
    // chests without that list end there.
    lbm.action = [g](engine::Vec3 pos, const engine::Node&, double) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return;
        meta->set_string("formspec", "");
        engine::Inventory& inv = meta->inventory();
        if (!inv.has_list("default:chest")) return;
        const std::vector<engine::ItemStack> old = inv.get_list("default:chest");
        inv.set_size("main", kChestSlots);
        std::vector<engine::ItemStack> left;
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i].empty()) continue;
            // Each stack keeps its place where it can: old index 5 goes to slot 6. If that slot is
            // taken, or the index is 32 or higher, the stack goes wherever "main" has room, and
            // what remains is set aside.
            if (i < size_t(kChestSlots) && inv.get_stack("main", int(i) + 1).empty())
                inv.set_stack("main", int(i) + 1, old[i]);
            else if (engine::ItemStack rest = inv.add_item("main", old[i]); !rest.empty())
                left.push_back(rest);
        }
        inv.set_size("default:chest", 0);
        // What an oversized old list cannot fit into "main" is dropped beside the chest, not lost.
        for (const engine::ItemStack& s : left) g->objects().add_item(pos + engine::Vec3(0, 1, 0), s);
    };
    game.node_actions().register_lbm(std::move(lbm));
}

// Registers the two chests, which differ in name, front tile and the protected flag, and then the
// bookshelf, which has no lid and keeps its form in metadata.
void register_chests(engine::Game& game, Default&) {
    const engine::Groups groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}};
    register_chest(game, "chest",
                   ChestDef{.description = "Chest",
                            .tiles = {"default_chest_top.png", "default_chest_top.png", "default_chest_side.png",
                                      "default_chest_side.png", "default_chest_front.png", "default_chest_inside.png"},
                            .sounds = default_base::node_sound_wood_defaults(),
                            .groups = groups,
                            .sound_open = "default_chest_open",
                            .sound_close = "default_chest_close"});
    register_chest(game, "chest_locked",
                   ChestDef{.description = "Locked Chest",
                            .tiles = {"default_chest_top.png", "default_chest_top.png", "default_chest_side.png",
                                      "default_chest_side.png", "default_chest_lock.png", "default_chest_inside.png"},
                            .sounds = default_base::node_sound_wood_defaults(),
                            .groups = groups,
                            .sound_open = "default_chest_open",
                            .sound_close = "default_chest_close",
                            .protected_ = true});

    engine::Game* g = &game;
    engine::NodeDef shelf;
    shelf.name = "default:bookshelf";
    shelf.description = "Bookshelf";
    shelf.tiles = {"default_wood.png", "default_wood.png", "default_wood.png",
                   "default_wood.png", "default_bookshelf.png", "default_bookshelf.png"};
    shelf.paramtype2 = "facedir";
    shelf.is_ground_content = false;
    shelf.groups = {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
    shelf.sounds = default_base::node_sound_wood_defaults();
    shelf.on_construct = [g](engine::Vec3 pos) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return;
        // A new shelf is empty, so no inventory needs to be passed and all 16 overlays are drawn.
        meta->set_string("formspec", get_bookshelf_formspec(nullptr));
        meta->inventory().set_size("books", kBookSlots);
        meta->inventory().set_width("books", 8);
    };
    shelf.can_dig = [g](engine::Vec3 pos, engine::Actor*) { return list_empty(*g, pos, "books"); };
    // Accepts only items in the "book" group; others get 0, which lets none of the stack in.
    shelf.allow_metadata_inventory_put = [g](engine::Vec3, const std::string&, int, const engine::ItemStack& stack,
                                             engine::Actor*) {
        return g->registry().item_group(stack.name, "book") != 0 ? stack.count : 0;
    };
    // The stored form contains the overlays as fixed images, so it goes stale with every change of
    // contents. Each of the three inventory callbacks below has to call this, or a slot would show
    // the wrong picture.
    auto refresh = [g](engine::Vec3 pos) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (meta) meta->set_string("formspec", get_bookshelf_formspec(&meta->inventory()));
    };
    shelf.on_metadata_inventory_move = [g, refresh](engine::Vec3 pos, const std::string&, int, const std::string&, int,
                                                    int, engine::Actor* player) {
        g->log().action("default", name_of(player) + " moves stuff in bookshelf at " + engine::to_string(pos));
        refresh(pos);
    };
    shelf.on_metadata_inventory_put = [g, refresh](engine::Vec3 pos, const std::string&, int, const engine::ItemStack&,
                                                   engine::Actor* player) {
        g->log().action("default", name_of(player) + " moves stuff to bookshelf at " + engine::to_string(pos));
        refresh(pos);
    };
    shelf.on_metadata_inventory_take = [g, refresh](engine::Vec3 pos, const std::string&, int, const engine::ItemStack&,
                                                    engine::Actor* player) {
        g->log().action("default", name_of(player) + " takes stuff from bookshelf at " + engine::to_string(pos));
        refresh(pos);
    };
    // As with the plain chest, the books are gathered first and the node removed afterwards, then
    // the shelf is added to the drops.
    shelf.on_blast = [g](engine::Vec3 pos, double) {
        std::vector<engine::ItemStack> drops;
        default_base::get_inventory_drops(*g, pos, "books", drops);
        drops.emplace_back("default:bookshelf");
        g->map().remove_node(pos);
        return drops;
    };
    game.registry().register_node(std::move(shelf));
}

}  // namespace default_
