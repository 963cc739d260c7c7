/*
 * Builds node definitions and answers questions for content packages, and keeps what must be
 * remembered in one state table per game. Sound sets are plain values, layered from a common base,
 * the set's own sounds and the caller's overrides. Leaf decay spans several steps: registration
 * stores a rule and hooks the trunk and leaf nodes, a destroyed trunk starts timers on leaves
 * nearby, and each timer reads the rule back from the state before it removes its leaf. Nodes must
 * therefore be registered before their decay rule, as the hooks are put on existing definitions.
 */
#include "platform/packages/default_base/default_base.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/crafting.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/object.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"

namespace default_base {

namespace {

// Per-game state of the helpers.
class State : public engine::PackageTable {
public:
    // One decay rule. It is copied under each leaf name it covers, so a rule with two leaves makes
    // two equal entries.
    struct Decay {
        std::vector<std::string> trunks;
        std::vector<std::string> leaves;
        int radius = 4;
    };
    // Keyed by leaf node name: a later rule that names the same leaf replaces the earlier trunks
    // and radius for it.
    std::map<std::string, Decay> decay_by_leaf;
    std::map<std::string, bool> attached;
    std::map<std::string, std::string> animation;
};

// Finds the table or makes it. The game shares ownership, so the returned reference stays good
// after the local pointer is gone, but only while the game keeps that table.
State& state(engine::Game& game) {
    if (State* s = game.table<State>("default_base")) return *s;
    auto s = std::make_shared<State>();
    game.set_table("default_base", s);
    return *s;
}

engine::SimpleSound snd(const char* name, double gain) { return engine::SimpleSound{name, gain, 1.0}; }

// An override replaces the whole sound, name and gain together, so a caller who wants only another
// gain must repeat the name.
engine::NodeSounds apply(engine::NodeSounds s, const SoundOverrides& o) {
    if (o.footstep) s.footstep = *o.footstep;
    if (o.dig) s.dig = *o.dig;
    if (o.dug) s.dug = *o.dug;
    if (o.place) s.place = *o.place;
    if (o.place_failed) s.place_failed = *o.place_failed;
    if (o.fall) s.fall = *o.fall;
    return s;
}

// Footstep, dig, place_failed and fall keep whatever NodeSounds starts with; the sets below add to
// this or replace parts of it.
engine::NodeSounds base() {
    engine::NodeSounds s;
    s.dug = snd("default_dug_node", 0.25);
    s.place = snd("default_place_node_hard", 1.0);
    return s;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// ---- sound sets ----

engine::NodeSounds node_sound_defaults(const SoundOverrides& over) { return apply(base(), over); }

// The place sound is left alone here, as in the wood, glass and water sets, so these keep the hard
// placing sound of the base at gain 1.0.
engine::NodeSounds node_sound_stone_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_hard_footstep", 0.3);
    s.dug = snd("default_hard_footstep", 1.0);
    return apply(s, over);
}

engine::NodeSounds node_sound_dirt_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_dirt_footstep", 0.4);
    s.dug = snd("default_dirt_footstep", 1.0);
    s.place = snd("default_place_node", 1.0);
    return apply(s, over);
}

engine::NodeSounds node_sound_sand_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_sand_footstep", 0.12);
    s.dug = snd("default_sand_footstep", 0.24);
    s.place = snd("default_place_node", 1.0);
    return apply(s, over);
}

engine::NodeSounds node_sound_gravel_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_gravel_footstep", 0.4);
    s.dug = snd("default_gravel_footstep", 1.0);
    s.place = snd("default_place_node", 1.0);
    return apply(s, over);
}

engine::NodeSounds node_sound_wood_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_wood_footstep", 0.3);
    s.dug = snd("default_wood_footstep", 1.0);
    return apply(s, over);
}

engine::NodeSounds node_sound_leaves_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_grass_footstep", 0.45);
    s.dug = snd("default_grass_footstep", 0.7);
    s.place = snd("default_place_node", 1.0);
    return apply(s, over);
}

// Unlike the sets above, this one also gives a sound for the digging itself, kept apart from the
// breaking sound at the end.
engine::NodeSounds node_sound_glass_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_glass_footstep", 0.3);
    s.dig = snd("default_glass_footstep", 0.5);
    s.dug = snd("default_break_glass", 1.0);
    return apply(s, over);
}

engine::NodeSounds node_sound_metal_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_metal_footstep", 0.4);
    s.dig = snd("default_dig_metal", 0.5);
    s.dug = snd("default_dug_metal", 0.5);
    s.place = snd("default_place_node_metal", 0.5);
    return apply(s, over);
}

// Only the footstep differs from the base, so dug stays at the quiet 0.25.
engine::NodeSounds node_sound_water_defaults(const SoundOverrides& over) {
    engine::NodeSounds s = base();
    s.footstep = snd("default_water_footstep", 0.2);
    return apply(s, over);
}

// ---- form pieces ----

const std::string gui_bg = "bgcolor[#080808BB;true]";
const std::string gui_bg_img = "background[5,5;1,1;gui_formbg.png;true]";
const std::string gui_slots = "listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]";

// Joins eight one-unit images side by side: x = 0.5 puts the first at 0.5 and the last at 7.5, all
// at the same y.
std::string get_hotbar_bg(double x, double y) {
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += "image[" + engine::format_number(x + i) + "," + engine::format_number(y) + ";1,1;gui_hb_bg.png]";
    return out;
}

// ---- locked nodes ----

std::string key_secret(const engine::ItemStack& key) {
    // The plain field wins, so the older text is not even parsed when a key has both.
    std::string secret = key.meta.get_string("secret");
    if (!secret.empty()) return secret;
    const std::string legacy = key.meta.get_string("");
    if (legacy.empty()) return "";
    // Older keys keep a JSON object; it is read as data, and anything malformed has no secret.
    const nlohmann::json doc = nlohmann::json::parse(legacy, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a failed parse gives a discarded value, which is no object either.
    // Valid JSON of another kind, such as [1], ends here as well.
    if (!doc.is_object()) return "";
    auto it = doc.find("secret");
    // The type is tested first because get would throw on a secret that is, say, a number.
    return it != doc.end() && it->is_string() ? it->get<std::string>() : "";
}

bool can_interact_with_node(engine::Game& game, engine::Actor* player, engine::Vec3 pos) {
    if (!player || !player->is_player()) return false;
    const std::string name = player->get_player_name();
    if (name.empty()) return false;
    // The privilege is settled before the node is looked at, so it holds whoever the owner is.
    if (game.players().has_priv(name, "protection_bypass")) return true;
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    const std::string owner = meta ? meta->get_string("owner") : "";
    if (owner.empty() || owner == name) return true;
    // A key opens the node when its secret matches the lock's; no lock secret opens nothing, or a
    // key without a secret would open every lock that never got one.
    const engine::ItemStack item = player->get_wielded_item();
    // The group value must be exactly 1; an item with "key" at 2 does not count as a key.
    if (item.empty() || game.registry().item_group(item.name, "key") != 1) return false;
    // meta cannot be null here: a node without metadata has no owner, and that case has already
    // returned true.
    const std::string lock = meta->get_string("key_lock_secret");
    const std::string secret = key_secret(item);
    return !lock.empty() && secret == lock;
}

// Adds to drops without clearing it, so several lists can be gathered by calls in a row. The
// stacks are copied and the inventory stays filled, so a caller that leaves the node standing has
// the items twice.
void get_inventory_drops(engine::Game& game, engine::Vec3 pos, const std::string& listname,
                         std::vector<engine::ItemStack>& drops) {
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    if (!meta) return;
    for (const engine::ItemStack& s : meta->inventory().get_list(listname))
        if (!s.empty()) drops.push_back(s);
}

// ---- fences ----

engine::NodeDef& register_fence(engine::Game& game, const std::string& name, FenceDef def) {
    // Measures in node units, where a node spans -0.5 to 0.5. The post is 0.25 wide; each rail is
    // 0.125 high, the upper from 0.1875 to 0.3125 and the lower its mirror image below the centre.
    const double post = 1.0 / 8, rail_lo1 = 3.0 / 16, rail_hi1 = 5.0 / 16, rail_lo2 = -5.0 / 16,
                 rail_hi2 = -3.0 / 16, half = 1.0 / 16;
    std::string image = def.inventory_image;
    if (image.empty()) {
        // The planks' own texture between two overlays, else the fence texture.
        std::string planks = def.texture;
        // The material's first tile is used only if that node is registered by now, so planks
        // should be registered before their fence; otherwise the fence texture stays.
        if (const engine::NodeDef* m = game.registry().node(def.material); m && !m->tiles.empty()) planks = m->tiles[0];
        // The planks lie between the overlays, and makealpha then turns pixels of colour
        // 255,126,126 transparent, so what the upper overlay paints in that colour is cut out of
        // the icon.
        image = "default_fence_overlay.png^" + planks + "^default_fence_overlay.png^[makealpha:255,126,126";
    }

    engine::NodeDef n;
    n.name = name;
    n.description = def.description;
    n.drawtype = "nodebox";
    n.paramtype = "light";
    n.sunlight_propagates = true;
    n.is_ground_content = false;
    n.tiles = {def.texture};
    n.inventory_image = image;
    n.wield_image = def.wield_image.empty() ? image : def.wield_image;
    n.groups = def.groups;
    // Set after the caller's groups are copied, so it overrides a "fence" value given there;
    // fences find one another by this group.
    n.groups["fence"] = 1;
    n.sounds = def.sounds;
    n.node_box.type = "connected";
    n.node_box.fixed = {engine::Box{-post, -0.5, -post, post, 0.5, post}};
    // Two rails towards each joined side.
    auto rails = [&](double x1, double z1, double x2, double z2) {
        return std::vector<engine::Box>{engine::Box{x1, rail_lo1, z1, x2, rail_hi1, z2},
                                        engine::Box{x1, rail_lo2, z1, x2, rail_hi2, z2}};
    };
    // Each pair runs from the face of the post to the edge of the node, here z -0.5 to -0.125, so
    // it meets the rails of a neighbouring fence at the border without a gap.
    n.node_box.connect_front = rails(-half, -0.5, half, -post);
    n.node_box.connect_back = rails(-half, post, half, 0.5);
    n.node_box.connect_left = rails(-0.5, -half, -post, half);
    n.node_box.connect_right = rails(post, -half, 0.5, half);
    // Fences are jumped over only with effort: the collision post is 1.5 high.
    engine::NodeBox collision;
    collision.type = "fixed";
    collision.fixed = {engine::Box{-post, -0.5, -post, post, 1.0, post}};
    n.collision_box = collision;
    auto connects = engine::Table::make();
    for (const char* g : {"group:fence", "group:wood", "group:tree", "group:wall"}) connects->push(g);
    n.fields["connects_to"] = engine::Value(connects);
    if (!def.material.empty()) n.fields["material"] = engine::Value(def.material);

    // n is moved away here, so the recipe below takes the name from the stored definition. The
    // same reference is returned, and a caller can still adjust the node through it.
    engine::NodeDef& stored = game.registry().register_node(std::move(n));
    if (!def.material.empty()) {
        engine::CraftRecipe r;
        r.output = stored.name + " 4";
        r.recipe = {{def.material, "group:stick", def.material}, {def.material, "group:stick", def.material}};
        game.crafting().register_craft(std::move(r));
    }
    return stored;
}

// ---- leaves ----

void register_leafdecay(engine::Game& game, const LeafDecayDef& def) {
    // Refused before any state or node is touched, so a bad rule leaves nothing half installed.
    if (def.trunks.empty() || def.leaves.empty() || def.radius < 1) {
        game.log().warning("default", "leaf decay needs trunks, leaves and a radius of 1 or more; refused");
        return;
    }
    State& st = state(game);
    State::Decay decay{def.trunks, def.leaves, def.radius};
    for (const std::string& leaf : def.leaves) {
        st.decay_by_leaf[leaf] = decay;
        engine::Game* g = &game;
        // The leaf name is captured by value, as the loop's reference into def may be gone when
        // the timer fires. For an unknown node the rule stays stored and only a warning is logged.
        const bool known = game.registry().override_node(leaf, [g, leaf](engine::NodeDef& n) {
            // Replaces any timer action the leaf had, whereas the trunk hook further down keeps
            // the earlier one.
            n.on_timer = [g, leaf](engine::Vec3 pos, double) {
                State& s = state(*g);
                // The rule is looked up when the timer fires, so a rule replaced in the meantime
                // also governs timers already running.
                auto it = s.decay_by_leaf.find(leaf);
                if (it == s.decay_by_leaf.end()) return false;
                const State::Decay& d = it->second;
                const engine::Node node = g->map().get_node(pos);
                // Time has passed since the timer was started: another node may stand here now, or
                // the leaf may carry a param2 mark, and neither may be removed.
                if (node.name != leaf || node.param2 != 0) return false;
                // Unloaded space may hold a trunk: spare the leaves rather than guess.
                std::vector<std::string> keep = d.trunks;
                keep.push_back("ignore");
                // This is where a leaf's fate is decided; the destroyed trunk only started the
                // timer. One remaining trunk within the radius is enough to keep it.
                if (g->map().find_node_near(pos, d.radius, keep)) return false;
                for (const engine::ItemStack& item : g->interact().get_node_drops(node, "")) {
                    // A listed leaf or fruit does not drop itself unless it is in the group
                    // "leafdecay_drop". Drops that are not on the list, such as a sapling, always
                    // fall.
                    if (contains(d.leaves, item.name) && g->registry().item_group(item.name, "leafdecay_drop") == 0)
                        continue;
                    // Scatters the drops sideways about the centre of the node: a draw of 0.75
                    // shifts one by 0.25, a draw of 0.1 by -0.4.
                    engine::Vec3 at = pos + engine::Vec3(g->random().next_real() - 0.5, 0, g->random().next_real() - 0.5);
                    g->objects().add_item(at, item);
                }
                g->map().remove_node(pos);
                return false;
            };
        });
        if (!known) game.log().warning("default", "leaf decay: \"" + leaf + "\" is not a registered node");
    }
    for (const std::string& trunk : def.trunks) {
        engine::Game* g = &game;
        const int radius = def.radius;
        // A copy for the hook, which runs long after def may have been destroyed.
        const std::vector<std::string> leaves = def.leaves;
        const bool known = game.registry().override_node(trunk, [g, radius, leaves](engine::NodeDef& n) {
            // The earlier action is kept and run first, so one trunk can serve several rules, each
            // with its own leaves and radius.
            auto before = n.after_destruct;
            n.after_destruct = [g, radius, leaves, before](engine::Vec3 pos, const engine::Node& oldnode) {
                if (before) before(pos, oldnode);
                const engine::Vec3 r(radius, radius, radius);
                // Searches a cube around the trunk, not a ball: radius 4 covers 9 x 9 x 9 = 729
                // positions.
                for (const engine::Vec3& p : g->map().find_nodes_in_area(pos - r, pos + r, leaves).positions) {
                    if (g->map().get_node(p).param2 != 0) continue;
                    engine::NodeTimer t = g->map().get_timer(p);
                    // A running timer is left alone, so felling more trunks does not put the decay
                    // off. The random delay keeps the leaves from vanishing all at once; dividing
                    // by 10.0 keeps the tenths, so a draw of 45 gives 4.5.
                    if (!t.is_started()) t.start(g->random().next(20, 120) / 10.0);
                }
            };
        });
        if (!known) game.log().warning("default", "leaf decay: \"" + trunk + "\" is not a registered node");
    }
}

bool after_place_leaves(engine::Game& game, engine::Vec3 pos, engine::Actor* placer, engine::ItemStack&,
                        const engine::PointedThing&) {
    // Leaves set with no placer, or by one that is not a player, keep their param2 and can still
    // decay. The mark of 1 is what both decay hooks test for.
    if (placer && placer->is_player()) {
        engine::Node n = game.map().get_node(pos);
        n.param2 = 1;
        game.map().swap_node(pos, n);
    }
    return false;
}

// Handles one node per call and does nothing without a digger. A whole column comes down only if
// digging the upper node leads back here, and it ends at the first node of another name.
void dig_up(engine::Game& game, engine::Vec3 pos, const engine::Node& node, engine::Actor* digger) {
    if (!digger) return;
    const engine::Vec3 np = pos + engine::Vec3(0, 1, 0);
    const engine::Node nn = game.map().get_node(np);
    if (nn.name == node.name) game.interact().node_dig(np, nn, digger);
}

// ---- protection ----

bool intersects_protection(engine::Game& game, engine::Vec3 minp, engine::Vec3 maxp, const std::string& player_name,
                           double interval) {
    return game.protection().is_area_protected(minp, maxp, player_name, interval);
}

// ---- players ----

std::map<std::string, bool>& player_attached(engine::Game& game) { return state(game).attached; }

bool player_set_animation(engine::Game& game, engine::Actor& player, const std::string& anim, double speed) {
    // Frames of the player model.
    static const std::map<std::string, std::pair<double, double>> kFrames = {
        {"stand", {0, 79}},    {"lay", {162, 166}},       {"walk", {168, 187}},
        {"mine", {189, 198}},  {"walk_mine", {200, 219}}, {"sit", {81, 160}},
    };
    // An unknown name is turned away before anything is changed, so the recorded animation and the
    // object stay as they were.
    auto it = kFrames.find(anim);
    if (it == kFrames.end()) {
        game.log().warning("default", "unknown player animation \"" + anim + "\"");
        return false;
    }
    const std::string name = player.get_player_name();
    // A player without a name is still animated but not recorded, as nameless players would all
    // share one entry.
    if (!name.empty()) state(game).animation[name] = anim;
    player.object().set_animation(it->second.first, it->second.second, speed, 0, true);
    return true;
}

std::string player_animation(engine::Game& game, const std::string& player_name) {
    State& st = state(game);
    // Looked up with find, because operator[] would add an empty entry for each name asked about.
    auto it = st.animation.find(player_name);
    return it == st.animation.end() ? "" : it->second;
}

}  // namespace default_base
