// Security cameras and their bullets, landmines and timed bombs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/interact.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threats/files.hpp"
#include "mods/orvik_threats/kinds.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"
#include "mods/orvik_threats/sec.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/fire/fire.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Value;
using engine::Vec3;
using orvik::Orvik;
using orvik_nitroglycerine::BlastOptions;

namespace {

// It begins with the overlay sign, so it is appended to a texture name and tints that texture.
constexpr const char* kNitroTint = "^[colorize:#51ffe255";
// Serves as both the search radius for targets and the distance at which the camera's sounds are
// heard.
constexpr double kCamRange = 15;
constexpr double kBulletReach = 2;
constexpr double kMineReach = 2;
constexpr double kBombReach = 5;
// Above the 200 hp that the toughest roster rows have.
constexpr double kLethal = 250;
// Mines reached by a blast go off inside it; past this depth the rest of a chain waits for the
// next step, so a large minefield cannot exhaust the stack.
constexpr int kMaxChainDepth = 16;
// Shared by all mines. Only mine_blast() changes it, up on entry and down on leaving, so it is
// back at 0 once the outermost blast has finished.
int chain_depth = 0;

void play_on(engine::Game& game, Vec3 pos, double hear) {
    engine::SoundParams at;
    at.pos = pos;
    at.gain = 1;
    at.max_hear_distance = hear;
    game.effects().sound_play({kOnSound, 1}, at);
}

engine::NodeBox boxes(std::vector<engine::Box> fixed) {
    engine::NodeBox b;
    b.type = "fixed";
    b.fixed = std::move(fixed);
    return b;
}

// The texture is a strip of 16 by 16 frames stacked vertically, and length is the time in seconds
// for one run through the whole strip.
void animated(engine::NodeDef& d, double length) {
    d.fields["tile_animation_type"] = std::string("vertical_frames");
    d.fields["tile_animation_aspect_w"] = 16;
    d.fields["tile_animation_aspect_h"] = 16;
    d.fields["tile_animation_length"] = length;
}

void shaped(engine::Game& game, const std::string& output, std::vector<std::vector<std::string>> rows) {
    engine::CraftRecipe r;
    r.output = output;
    r.recipe = std::move(rows);
    game.crafting().register_craft(std::move(r));
}

// The blast's lethal pass: bots within reach leave no body, everything punches itself.
void lethal_around(OrvikThreats& t, Vec3 p, double reach) {
    Orvik& o = t.orvik();
    for (ObjectRef obj : t.game.objects().get_objects_inside_radius(p, reach)) {
        // This must come before the punch, since the punch may kill the bot and the choice about
        // its body would then come too late.
        if (orvik::Bot* b = Orvik::is_bot(obj)) b->drop_dead_body = 0;
        o.punchdmg(obj, kLethal);
    }
}

void explode_air(OrvikThreats& t, Vec3 p, double radius) {
    // Without the blast package this does nothing, so callers need no test of their own.
    if (auto* n = blast(t.game)) n->explode(p, BlastOptions{.radius = radius, .set = "air"});
}

// Right-click actions on devices are refused to a player the place is protected against: a
// stranger could otherwise turn someone's camera, mine or bomb against them.
bool may_use(engine::Game& game, Vec3 pos, engine::Actor* clicker) {
    // A call without a clicker has no player to check and is let through.
    return !clicker || !game.protection().is_protected(pos, clicker->get_player_name());
}

}  // namespace

// Decides for cameras and bullets who is left alone: things without a team, animals and the
// owner's side. With own set to "nuke", a "nuke" bot is spared and an "ice" bot is a target. With
// an empty own, any team but "animal" is one.
bool spared_team(const std::string& team, const std::string& own) {
    return team.empty() || team == "animal" || team == own;
}

// --- cameras

void camera_activate(OrvikThreats& t, Vec3 pos, ObjectRef clicker) {
    engine::Map& map = t.game.map();
    engine::Node node = map.get_node(pos);
    const char* on = node.name == kSecamOff ? kSecam : node.name == kSecam2Off ? kSecam2 : nullptr;
    if (!on || !t.game.registry().node(on)) return;
    Orvik& o = t.orvik();
    // The camera takes the side of whoever switches it on; a clicker without a team leaves it
    // empty.
    const std::string team = o.team(clicker).value_or("");
    node.name = on;
    // The node read above is reused with just its name changed, which keeps the direction it
    // faces. Swapping also keeps the metadata, where the team is stored next.
    map.swap_node(pos, node);
    if (engine::NodeMeta* meta = map.get_meta(pos)) {
        meta->set_string("team", team);
        meta->set_string("infotext", "");
    }
    // The first shot comes a second later. The running camera's timer callback returns true, so it
    // repeats from then on.
    map.get_timer(pos).start(1);
    play_on(t.game, pos, kCamRange);
}

// Shoots at the first object in the search result that is not spared and is in plain view, which
// need not be the nearest. Returns false when there is none.
bool camera_shoot(OrvikThreats& t, Vec3 c, bool nitro) {
    Orvik& o = t.orvik();
    engine::Game& game = t.game;
    const engine::NodeMeta* meta = game.map().find_meta(c);
    const std::string own = meta ? meta->get_string("team") : "";
    ObjectRef target;
    for (ObjectRef obj : game.objects().get_objects_inside_radius(c, kCamRange)) {
        if (spared_team(o.team(obj).value_or(""), own)) continue;
        if (!o.visiable(c, obj).value_or(false)) continue;
        target = obj;
        break;
    }
    if (!target.valid()) return false;
    // Speed and acceleration are both three times the offset, so the flight time does not depend
    // on distance: t + t * t / 2 = 1/3 gives about 0.29 seconds, whether the target is 2 or 15
    // nodes away. That is well inside the bullet's life of one second.
    const Vec3 s = (*target.get_pos() - c) * 3;
    // The shot may run again after this function has returned, so position, speed and team are
    // held by value. The second bullet therefore flies to where the target stood at the first.
    auto fire = [&game, c, s, own, nitro] {
        const ObjectRef b = game.objects().add_entity(c, nitro ? kBullet2 : kBullet1);
        Bullet* bullet = b.entity_as<Bullet>();
        if (!bullet) return;
        bullet->team = own;
        b.set_velocity(s);
        b.set_acceleration(s);
        engine::SoundParams at;
        at.pos = c;
        at.gain = 1;
        at.max_hear_distance = kCamRange;
        game.effects().sound_play({kBulletSound, 1}, at);
    };
    fire();
    // The plain camera fires again 0.1 to 0.9 seconds later; the nitro camera fires once per timer
    // tick.
    if (!nitro) game.scheduler().after(0.1 * t.random(1, 9), fire);
    return true;
}

// Each step looks for something to hit near the bullet, then decides whether the bullet ends. One
// bullet harms at most one object: hit_ blocks further searches and the loop stops at the first
// match.
void Bullet::on_step(double dtime, const engine::MoveResult&) {
    Orvik& o = t_.orvik();
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    if (!hit_)
        for (ObjectRef obj : t_.game.objects().get_objects_inside_radius(*pos, kBulletReach)) {
            if (obj == object || spared_team(o.team(obj).value_or(""), team)) continue;
            hit_ = true;
            // Puts the timer past the limit of 1 tested below, so the bullet is removed in the
            // same step as its hit.
            timer = 2;
            if (!nitro_) {
                o.punchdmg(obj, 3);
            } else if (Orvik::gethp(obj) <= 5) {
                if (orvik::Bot* b = Orvik::is_bot(obj))
                    b->destroy = 1;
                else
                    obj.set_field("destroy", 1);
                // The delayed call holds the game and the target but not this bullet, which is
                // already removed when it runs.
                engine::Game* game = &t_.game;
                game->scheduler().after(0.1, [game, obj] {
                    if (auto* n = blast(*game)) n->freeze(obj);
                });
            } else {
                o.punchdmg(obj, 5);
            }
            break;
        }
    timer += dtime;
    const std::optional<engine::Node> cell = t_.game.map().get_node_or_nil(*pos);
    // The bullet is not physical, so stopping at a solid node is done here. A cell that is not
    // loaded gives no node and does not stop it; the time limit still does.
    if (timer > 1 || (cell && t_.game.registry().node_or_unknown(cell->name).walkable)) object.remove();
}

Value Bullet::field(std::string_view name) const {
    // Only the timer can be read from outside by name; any other name gives an empty value.
    if (name == "timer") return timer;
    return {};
}

// --- mines and bombs

void mine_arm(OrvikThreats& t, Vec3 pos) {
    engine::Map& map = t.game.map();
    engine::Node node = map.get_node(pos);
    if (node.name != kLandmine) return;
    node.name = kLandmineOn;
    map.set_node(pos, node);
    engine::Game* game = &t.game;
    game->scheduler().after(3, [game, pos] {
        // Only the mine armed here: a node put in its place meanwhile would run its own timer (a
        // bomb there would go off).
        if (game->map().get_node(pos).name != kLandmineOn) return;
        game->map().get_timer(pos).start(1);
        play_on(*game, pos, 7);
    });
}

bool mine_timer(OrvikThreats& t, Vec3 pos) {
    Orvik& o = t.orvik();
    for (ObjectRef obj : t.game.objects().get_objects_inside_radius(pos, kMineReach)) {
        // An explosion earlier in this loop may already have taken out an object found by the
        // search.
        if (!obj.valid()) continue;
        if (orvik::Bot* b = Orvik::is_bot(obj)) b->drop_dead_body = 0;
        o.punchdmg(obj, kLethal);
        explode_air(t, pos, 2);
    }
    // Keeps the timer running, so an armed mine looks again each second when nobody was near.
    return true;
}

void mine_blast(OrvikThreats& t, Vec3 pos) {
    if (chain_depth >= kMaxChainDepth) {
        OrvikThreats* tp = &t;
        // The 17th mine of a nested chain takes this way: it stays in place, the calls above it
        // return, and it goes off in the next step with the depth counted down again.
        t.game.scheduler().after(0, [tp, pos] { mine_blast(*tp, pos); });
        return;
    }
    ++chain_depth;
    // The mine leaves the map before its explosion, or the blast would find it there and call this
    // function again for the same place.
    t.game.map().remove_node(pos);
    lethal_around(t, pos, kMineReach);
    explode_air(t, pos, 2);
    --chain_depth;
}

// Lights a bomb once. Click, signal, burning and igniting all lead here, and a second call while
// "b" is 1 returns false, so it cannot start the five seconds anew.
bool bomb_light(OrvikThreats& t, Vec3 pos) {
    engine::Map& map = t.game.map();
    const std::string name = map.get_node(pos).name;
    if (name != kTimedBumb && name != kTimedNitrobumb) return false;
    engine::NodeMeta* meta = map.get_meta(pos);
    if (!meta || meta->get_int("b") == 1) return false;
    meta->set_int("b", 1);
    map.get_timer(pos).start(5);
    play_on(t.game, pos, 7);
    return true;
}

// Serves both the timer and a blast from elsewhere. The node goes at once and the effect follows
// 0.1 seconds later from the scheduler, so bombs that set each other off do not nest their calls
// and need no depth counter as mines do.
void bomb_blast(OrvikThreats& t, Vec3 pos, bool nitro) {
    t.game.map().remove_node(pos);
    OrvikThreats* tp = &t;
    t.game.scheduler().after(0.1, [tp, pos, nitro] {
        OrvikThreats& th = *tp;
        auto* n = blast(th.game);
        if (!nitro) {
            lethal_around(th, pos, kBombReach);
            explode_air(th, pos, kBombReach);
            return;
        }
        if (!n) return;
        n->crush(pos);
        // hurt is 0 because the loop below deals the harm itself, by distance and over twice the
        // radius.
        n->explode(pos, BlastOptions{.radius = kBombReach,
                                     .place = {"default:snowblock", "default:ice", "default:snowblock"},
                                     .place_chance = 2,
                                     .hurt = 0});
        for (ObjectRef obj : th.game.objects().get_objects_inside_radius(pos, kBombReach * 2)) {
            const std::optional<Vec3> at = obj.get_pos();
            if (!at) continue;
            if (!obj.is_player()) {
                const std::string kind = obj.get_entity_name();
                // Ice objects are passed over, so what is already frozen is neither punched nor
                // frozen again.
                if (kind == orvik_nitroglycerine::kIce || obj.field("orvik_ice").truthy()) continue;
            }
            // The damage is 40 / d, and the lower bound of 1 caps it at 40 and prevents a division
            // by zero. At 4 nodes it is 10, at the edge of 10 nodes it is 4.
            const double d = std::max(1.0, engine::distance(*at, pos));
            const double damage = (8 / d) * 5;
            // The margin of 5 freezes targets that would barely survive: at 4 nodes one with 15 hp
            // is frozen and one with 16 takes the 10.
            if (Orvik::gethp(obj) <= damage + 5)
                n->freeze(obj);
            else
                th.orvik().punchdmg(obj, damage);
        }
    });
}

// --- registration

void load_sec(engine::Game& game, OrvikThreats& t) {
    engine::Registry& reg = game.registry();
    OrvikThreats* tp = &t;
    // Read once while loading, so the blast package must be in place before this call; it decides
    // which nodes get registered.
    const bool has_blast = blast(game) != nullptr;
    const auto cam_box = boxes({{-0.2, -0.5, -0.2, 0.2, -0.4, 0.2}, {-0.1, -0.2, -0.1, 0.1, -0.4, 0.1}});

    // Common body of the off and running forms, so switching a camera changes its picture but not
    // its shape. These helpers capture by reference because they run only during this call; the
    // callbacks stored in nodes hold copied pointers instead.
    auto cam = [&](const char* name, const char* description, const std::string& tile) {
        engine::NodeDef d;
        d.name = name;
        d.description = description;
        d.tiles = {tile};
        d.drawtype = "nodebox";
        d.node_box = cam_box;
        d.walkable = false;
        d.paramtype = "light";
        d.paramtype2 = "facedir";
        d.sounds = default_base::node_sound_glass_defaults();
        d.is_ground_content = false;
        return d;
    };
    auto off_cam = [&](const char* name, const char* description, const std::string& tile) {
        engine::NodeDef d = cam(name, description, tile);
        d.groups = {{"dig_immediate", 3}};
        engine::Game* g = &game;
        d.on_place = [g](engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
            return std::optional<engine::ItemStack>(g->interact().rotate_and_place(std::move(stack), placer, pointed));
        };
        // The text is put on the camera when it is placed, and camera_activate() clears it.
        d.on_construct = [g](Vec3 pos) {
            if (engine::NodeMeta* meta = g->map().get_meta(pos)) meta->set_string("infotext", kCamInfotext);
        };
        d.on_rightclick = [tp](Vec3 pos, const engine::Node&, engine::Actor* clicker, engine::ItemStack,
                               const engine::PointedThing*) -> std::optional<engine::ItemStack> {
            if (!may_use(tp->game, pos, clicker)) return std::nullopt;
            camera_activate(*tp, pos, clicker ? clicker->object() : ObjectRef());
            return std::nullopt;
        };
        reg.register_node(std::move(d));
    };
    auto on_cam = [&](const char* name, const std::string& tile, const char* drop, bool nitro) {
        engine::NodeDef d = cam(name, "Security cam", tile);
        animated(d, 3.0);
        d.groups = {{"dig_immediate", 3}, {"stone", 1}, {"not_in_creative_inventory", 1}};
        // Digging a running camera gives back the off form, which has to be switched on again and
        // then takes the team of whoever does that.
        d.drop = engine::Drop{true, drop, 0, {}};
        d.on_timer = [tp, nitro](Vec3 pos, double) {
            // The result is ignored and true returned in any case; otherwise one tick without a
            // target would stop the camera for good.
            camera_shoot(*tp, pos, nitro);
            return true;
        };
        reg.register_node(std::move(d));
    };
    auto bullet = [&](const char* name, const std::string& texture, bool nitro) {
        engine::EntityKind k;
        engine::ObjectProperties& p = k.initial_properties;
        p.hp_max = 1;
        // The engine does not stop such an object at nodes, so Bullet::on_step() checks for walls
        // itself.
        p.physical = false;
        p.weight = 5;
        p.visual = "sprite";
        p.visual_size = {0.1, 0.1, 0.1};
        p.textures = {texture};
        p.is_visible = true;
        p.makes_footstep_sound = false;
        p.automatic_rotate = 0;
        p.static_save = false;  // bullets are not saved
        // Each bullet gets its own instance, since timer, team and hit state belong to a single
        // shot.
        k.make = [tp, nitro] { return std::make_unique<Bullet>(*tp, nitro); };
        game.objects().register_entity(name, std::move(k));
    };

    off_cam(kSecamOff, "Security cam", "orvik_threats_cam2.png");
    on_cam(kSecam, "orvik_threats_cam1.png", kSecamOff, false);
    bullet(kBullet1, "default_mese_block.png", false);
    shaped(game, kSecamOff,
           {{"default:steel_ingot", "dye:black", "default:steel_ingot"},
            {"default:glass", "default:steel_ingot", "default:glass"},
            {"default:steel_ingot", "dye:black", "default:steel_ingot"}});
    // The nitro camera and its bullet come as a pair and only with the blast package, which does
    // the freezing.
    if (has_blast) {
        off_cam(kSecam2Off, "Nitro security cam", std::string("orvik_threats_cam2.png") + kNitroTint);
        on_cam(kSecam2, std::string("orvik_threats_cam1.png") + kNitroTint, kSecam2Off, true);
        bullet(kBullet2, "default_mese_block.png^[colorize:#51ffe2ff", true);
        shaped(game, std::string(kSecam2Off) + " 3", {{"default:diamond", kSecamOff, "default:ice"}});
    }

    // The explosives' recipes come in any case; their nodes only with the blast package (the
    // crafting lookup skips a recipe whose output is not registered).
    shaped(game, std::string(kLandmine) + " 2",
           {{"", "default:coal_lump", ""},
            {"default:steel_ingot", "default:mese_crystal_fragment", ""},
            {"", "default:steel_ingot", ""}});
    shaped(game, std::string(kTimedBumb) + " 2",
           {{"default:steel_ingot", "default:coal_lump", "default:steel_ingot"},
            {"default:steel_ingot", "default:mese_crystal_fragment", "default:steel_ingot"},
            {"", "default:coal_lump", ""}});
    shaped(game, std::string(kTimedNitrobumb) + " 4",
           {{"default:steel_ingot", "default:coal_lump", "default:steel_ingot"},
            {"default:steel_ingot", "default:mese_crystal_fragment", "default:steel_ingot"},
            {"default:ice", "default:coal_lump", "default:ice"}});
    // From here on only explosives are registered, and all of them need the blast package.
    if (!has_blast) return;
    const std::string tex = "orvik_threats_c4_controller.png";
    auto mine = [&](const char* name, double y0, bool armed) {
        engine::NodeDef d;
        d.name = name;
        d.description = "Landmine";
        d.tiles = {tex};
        d.drawtype = "nodebox";
        // The plate is 0.1 thick. At -0.5 it lies on the floor of its cell; armed, at -0.7, it
        // spans -0.7 to -0.6 and so sinks out of sight into the node below.
        d.node_box = boxes({{-0.3, y0, -0.3, 0.3, y0 + 0.1, 0.3}});
        d.paramtype = "light";
        d.groups = {{"attached_node", 1}, {"dig_immediate", 3}, {"stone", 1},
                    {"not_in_creative_inventory", armed ? 1 : 0}};
        d.sounds = default_base::node_sound_glass_defaults();
        d.is_ground_content = false;
        d.on_blast = [tp](Vec3 pos, double) {
            mine_blast(*tp, pos);
            // No items are returned, so a mine caught in a blast goes off and drops nothing.
            return std::vector<engine::ItemStack>{};
        };
        if (armed) {
            // An armed mine is picked up as an unarmed one, so the armed form does not get into an
            // inventory by digging.
            d.drop = engine::Drop{true, kLandmine, 0, {}};
            d.on_timer = [tp](Vec3 pos, double) { return mine_timer(*tp, pos); };
        } else {
            d.on_rightclick = [tp](Vec3 pos, const engine::Node&, engine::Actor* clicker, engine::ItemStack,
                                   const engine::PointedThing*) -> std::optional<engine::ItemStack> {
                if (may_use(tp->game, pos, clicker)) mine_arm(*tp, pos);
                return std::nullopt;
            };
        }
        reg.register_node(std::move(d));
    };
    mine(kLandmine, -0.5, false);
    mine(kLandmineOn, -0.7, true);

    auto bomb = [&](const char* name, const char* description, const std::string& tile, bool nitro) {
        engine::NodeDef d;
        d.name = name;
        d.description = description;
        d.tiles = {tile};
        d.groups = {{"dig_immediate", 2}, {"flammable", 5}, {signals::kGroup, 2}};
        d.sounds = default_base::node_sound_wood_defaults();
        // One handler for four triggers: click, signal, burning and igniting. Only the click asks
        // for permission, because only there is a player's use of the device at stake.
        auto light = [tp](Vec3 pos) { bomb_light(*tp, pos); };
        d.on_rightclick = [tp, light](Vec3 pos, const engine::Node&, engine::Actor* clicker, engine::ItemStack,
                                      const engine::PointedThing*) -> std::optional<engine::ItemStack> {
            if (may_use(tp->game, pos, clicker)) light(pos);
            return std::nullopt;
        };
        signals::declare(d, signals::Effector{.action_on = light});
        d.extra_callbacks[fire::kOnBurn] = fire::BurnFn(light);
        d.extra_callbacks[fire::kOnIgnite] = fire::IgniteFn([light](Vec3 pos, engine::Actor*) { light(pos); });
        d.on_timer = [tp, nitro](Vec3 pos, double) {
            bomb_blast(*tp, pos, nitro);
            // Ends the timer: the bomb goes off once and its node has already been removed.
            return false;
        };
        d.on_blast = [tp, nitro](Vec3 pos, double) {
            // A bomb reached by another blast skips the five-second countdown, lit or not.
            bomb_blast(*tp, pos, nitro);
            return std::vector<engine::ItemStack>{};
        };
        reg.register_node(std::move(d));
    };
    bomb(kTimedBumb, "Timed bumb", tex, false);
    bomb(kTimedNitrobumb, "Timed nitrobumb", tex + kNitroTint, true);
}

}  // namespace orvik_threats
