// The gas, ice and fire kinds, the gas node and the C4 charge.
#include <algorithm>
#include <string>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;
using orvik_nitroglycerine::BlastOptions;

namespace {

constexpr const char* kGass = "orvik_threats:gass";
constexpr const char* kC4 = "orvik_threats:c4";
constexpr const char* kC4Controller = "orvik_threats:c4_controler";
constexpr const char* kFlame = "fire:basic_flame";
constexpr const char* kTagColor = "#ff0000aa";


void break_glass(engine::Game& game, Vec3 pos) {
    engine::SoundParams at;
    at.pos = pos;
    at.gain = 1;
    at.max_hear_distance = 5;
    game.effects().sound_play({"default_break_glass", 1}, at);
}

// Starts from the shared still liquid definition and makes it a gas: it cannot be pointed at, and
// the nearly opaque black overlay blinds whoever is inside.
void register_gass(engine::Game& game) {
    engine::NodeDef g = still_liquid(kGass, "Gass");
    g.inventory_image = "bubble.png";
    g.tiles = {"orvik_air.png"};
    g.pointable = false;
    g.post_effect_color = "#000000F8";
    game.registry().register_node(std::move(g));
}

// The player's C4 placed on the pointed object.
std::optional<engine::ItemStack> c4_use(OrvikThreats& t, engine::ItemStack stack, engine::Actor* user,
                                        const engine::PointedThing& pointed) {
    // Charges are kept by player name, so other users cannot place one.
    if (!user || !user->is_player()) return std::nullopt;
    const std::string name = user->get_player_name();
    // A charge whose target vanished still counts until its controller gives the C4 back.
    if (t.c4.count(name)) return std::nullopt;
    if (!pointed.is_object() || !pointed.ref.valid()) return std::nullopt;
    // One entry per player; it blocks a further charge until controller_use erases it.
    t.c4[name] = pointed.ref;
    if (engine::Inventory* inv = user->get_inventory()) inv->add_item("main", engine::ItemStack(kC4Controller));
    stack.take(1);
    return stack;
}

// Sets off the player's charge if its target still has a position, otherwise hands the C4 back.
// Either way the entry is erased and the controller used up, which lets the player place a new
// charge.
std::optional<engine::ItemStack> controller_use(OrvikThreats& t, engine::ItemStack stack, engine::Actor* user) {
    if (!user || !user->is_player()) return std::nullopt;
    const std::string name = user->get_player_name();
    ObjectRef target;
    if (auto it = t.c4.find(name); it != t.c4.end()) target = it->second;
    // Copied before the damage below, which may remove the target; the explosion still needs the
    // place.
    const std::optional<Vec3> pos = target.get_pos();
    if (pos) {
        for (ObjectRef obj : t.game.objects().get_objects_inside_radius(*pos, 3)) {
            // Set before the hit, because the bot may die inside punchdmg and the flag would then
            // come too late.
            if (Bot* b = Orvik::is_bot(obj)) b->drop_dead_body = 0;
            t.orvik().punchdmg(obj, 200);
        }
        if (auto* b = blast(t.game)) b->explode(pos, BlastOptions{.radius = 3, .set = "air"});
    } else if (engine::Inventory* inv = user->get_inventory()) {
        inv->add_item("main", engine::ItemStack(kC4));
    }
    t.c4.erase(name);
    stack.take(1);
    return stack;
}

void register_c4(engine::Game& game, OrvikThreats& t) {
    // The item callbacks outlive this call and hold only the pointer, so t has to live as long as
    // the registered items.
    OrvikThreats* tp = &t;
    engine::ItemDef c4;
    c4.name = kC4;
    c4.description = "C4 bomb";
    c4.inventory_image = "orvik_threats_c4.png";
    c4.on_use = [tp](engine::ItemStack s, engine::Actor* u, const engine::PointedThing& p) {
        return c4_use(*tp, std::move(s), u, p);
    };
    game.registry().register_craftitem(std::move(c4));
    engine::ItemDef ctl;
    ctl.name = kC4Controller;
    ctl.description = "C4 controller";
    ctl.inventory_image = "orvik_threats_c4_controller.png";
    // Kept out of the creative inventory because a controller is handed out by placing a charge.
    ctl.groups = {{"not_in_creative_inventory", 1}};
    ctl.on_use = [tp](engine::ItemStack s, engine::Actor* u, const engine::PointedThing&) {
        return controller_use(*tp, std::move(s), u);
    };
    game.registry().register_craftitem(std::move(ctl));
    engine::CraftRecipe r;
    r.output = "orvik_threats:c4 2";
    r.recipe = {{"default:steel_ingot", "default:coal_lump", "default:steel_ingot"},
                {"default:steel_ingot", "default:mese_crystal_fragment", "default:steel_ingot"},
                {"default:steel_ingot", "default:copper_ingot", "default:steel_ingot"}};
    game.crafting().register_craft(std::move(r));
}



// Used by heavygassman both when its count runs out and when it is killed early, so the gas cloud
// is the same size in both cases.
void gas_release(engine::Game& game, Vec3 pos) {
    if (auto* b = blast(game))
        b->explode(pos, BlastOptions{.radius = 10, .set = kGass, .place = {kGass, kGass}, .place_chance = 1});
}

void freeze(engine::Game& game, ObjectRef obj) {
    if (auto* b = blast(game)) b->freeze(obj);
}

// Counts down one close-fight tick of {t, s}; true when the count ran out.
bool countdown(Fields& f, int t0, int s0, int refill) {
    // Set up on the first tick only. {1, 0} with refill 99 turns to {0, 99} at once and runs out
    // on the 100th tick; {5, 9} with refill 9 loses one t every 9 ticks and runs out on the 54th.
    if (!f.ti) f.ti = std::pair{t0, s0};
    auto& [tt, s] = *f.ti;
    --s;
    if (s <= 0) {
        --tt;
        // No refill once t is below zero, so any later call reports the end as well.
        if (tt >= 0) s = refill;
    }
    return tt < 0;
}

void show_count(Bot& bot, const std::string& text) { bot.object.set_nametag_attributes(text, kTagColor); }

// The node under a nitrogen's feet turns to snow or ice.
void nitrogen_trail(engine::Game& game, Bot& bot) {
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return;
    const Vec3 p = engine::round(*at - Vec3(0, 1.5, 0));
    // Asked with an empty player name, so protected ground is left unchanged.
    if (game.protection().is_protected(p, "")) return;
    engine::Map& map = game.map();
    engine::Registry& reg = game.registry();
    const engine::NodeDef* def = reg.node(map.get_node(p).name);
    if (!def) return;
    auto freeze_up = [&](const char* group) {
        map.set_node(p, {"default:ice"});
        // def still describes the old node after set_node, so its group can be read here. A group
        // value above 1 freezes the cell above too.
        if (def->group(group) > 1) map.set_node(p + Vec3(0, 1, 0), {"default:ice"});
    };
    // The first matching group decides: soil, then sand, water and lava. Other ground stays as it
    // is.
    if (def->group("soil") > 0)
        map.set_node(p, {"default:dirt_with_snow"});
    else if (def->group("sand") > 0) {
        // Silver sand may not be registered; plain sand is then left alone.
        if (reg.node("default:silver_sand")) map.set_node(p, {"default:silver_sand"});
    } else if (def->group("water") > 0)
        freeze_up("water");
    else if (def->group("lava") > 0)
        freeze_up("lava");
}

// Flames on free cells with walkable ground around the bot.
void set_fires(engine::Game& game, Bot& bot, int lo, int hi) {
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return;
    engine::Map& map = game.map();
    engine::Registry& reg = game.registry();
    // The cube includes both ends: -1 to 1 gives 27 cells, -2 to 4 gives 343.
    for (int y = lo; y <= hi; ++y)
        for (int x = lo; x <= hi; ++x)
            for (int z = lo; z <= hi; ++z) {
                const Vec3 p = engine::round(*at + Vec3(x, y, z));
                const engine::NodeDef* cell = reg.node(map.get_node(p).name);
                const engine::NodeDef* below = reg.node(map.get_node(p - Vec3(0, 1, 0)).name);
                if (!cell || !below) return;
                // A flame needs a replaceable cell that is not already an igniter, and a walkable
                // node under it.
                if (cell->group("igniter") > 0 || !cell->buildable_to || !below->walkable) continue;
                // Fire spreads only to cells the bot can see, not through walls. This comes after
                // the plain node tests, so it runs for few cells.
                if (!bot.orvik.visiable(bot, p).value_or(false)) continue;
                map.set_node(p, {kFlame});
            }
}

}  // namespace

// A punch by the bot: the framework's when it is built, else a plain hit.
void bot_punch(Bot& bot, ObjectRef obj, double damage) {
    Orvik& o = bot.orvik;
    if (o.punch)
        o.punch(bot, obj, damage);
    else
        o.punch_by(bot.object, obj, damage);
}

// The once-only guard: true the first time.
bool once(Bot& bot) {
    // Countdowns set the same flag before they kill their bot. The death callback then finds it
    // set and skips its own blast, so a bot goes off once.
    Fields& f = fields(bot);
    if (f.ex) return false;
    f.ex = true;
    return true;
}

void cloud_death(OrvikThreats& t, Vec3 pos) {
    // This blast is set to hurt nobody and to blow no nodes; the harm comes from poison_around,
    // which runs even when there is no blast table.
    if (auto* b = blast(t.game))
        b->explode(pos, BlastOptions{.radius = 1, .set = "air", .hurt = 0, .blow_nodes = 0});
    poison_around(t, pos, 4);
}

// Fills in the callbacks of the kinds found in defs and skips absent ones. They return true only
// where the bot was killed or is gone, and false otherwise. They keep pointers to game and t,
// which must outlive them.
void gas_kinds(engine::Game& game, OrvikThreats& t, Defs& defs) {
    OrvikThreats* tp = &t;
    engine::Game* g = &game;

    if (auto it = defs.find("toxic_gassman"); it != defs.end()) {
        it->second.on_punching = [tp](Bot&, ObjectRef target) {
            tp->tox(target);
            return false;
        };
        it->second.on_punched = [tp, g](Bot& bot, ObjectRef puncher, double) {
            // Poison works both ways: the bot's own punches carry it, and so does touching the bot
            // with a punch.
            tp->tox(puncher);
            if (auto p = bot.object.get_pos()) puff(*g, *p, "default_grass.png^[colorize:#00ff0055");
            return false;
        };
        it->second.death = [tp](Bot& bot, ObjectRef, Vec3 pos) {
            if (once(bot)) cloud_death(*tp, pos);
            return false;
        };
    }
    // Everything below relies on the blast table. Without it there is no gas node, no C4 and no
    // callbacks for the remaining kinds; toxic_gassman above works regardless.
    if (!blast(game)) return;
    register_gass(game);
    register_c4(game, t);

    if (auto it = defs.find("gassman"); it != defs.end()) {
        it->second.on_fighting = [g](Bot& bot, ObjectRef) {
            Fields& f = fields(bot);
            bot.temper = 10;
            // With these numbers the tag shows 0:99 after the first tick, and the blast comes on
            // the 100th.
            if (countdown(f, 1, 0, 99)) {
                // Has to precede kill, or the death callback would add its smaller blast to the
                // big one.
                f.ex = true;
                // The bot (and this callback with it) may be gone once killed: nothing of it is
                // read afterwards.
                const std::optional<Vec3> pos = bot.object.get_pos();
                // Fetched before kill, since the captured g may vanish together with the callback.
                auto* b = blast(*g);
                bot.orvik.kill(bot);
                if (b && pos) b->explode(pos, BlastOptions{.radius = 10, .set = "air", .drops = 0});
                return true;
            }
            show_count(bot, std::to_string(f.ti->first) + ":" + std::to_string(f.ti->second));
            return false;
        };
        it->second.death = [g](Bot& bot, ObjectRef, Vec3 pos) {
            if (!once(bot)) return false;
            bot.hp = 0;
            // Killed before the count ends, the bot bursts with radius 2 instead of 10.
            if (auto* b = blast(*g)) b->explode(pos, BlastOptions{.radius = 2, .set = "air"});
            return false;
        };
    }
    if (auto it = defs.find("heavygassman"); it != defs.end()) {
        it->second.on_fighting = [g](Bot& bot, ObjectRef) {
            Fields& f = fields(bot);
            // Tests whether the count exists, not whether it is zero, so reaching 0 does not
            // restart it. The tag shows 19 down to 0 over 20 ticks, and the gas comes on the 21st.
            if (!f.t) f.t = 20;
            bot.temper = 10;
            --*f.t;
            if (*f.t >= 0) {
                show_count(bot, std::to_string(*f.t));
                return false;
            }
            f.ex = true;
            const std::optional<Vec3> pos = bot.object.get_pos();
            // A reference taken out of the capture, because kill may destroy this callback and g
            // with it.
            engine::Game& game_ = *g;
            bot.orvik.kill(bot);
            if (pos) gas_release(game_, *pos);
            return true;
        };
        it->second.death = [g](Bot& bot, ObjectRef, Vec3 pos) {
            if (once(bot)) gas_release(*g, pos);
            return false;
        };
    }
    if (auto it = defs.find("nitrogen"); it != defs.end()) {
        it->second.on_step = [g](Bot& bot, double) {
            nitrogen_trail(*g, bot);
            return false;
        };
        it->second.on_punching = [g](Bot& bot, ObjectRef target) {
            // A target that a punch would leave with 5 hp or less is frozen instead: with dmg 4,
            // anyone at 9 hp or below.
            if (Orvik::gethp(target) <= bot.dmg + 5)
                freeze(*g, target);
            else
                bot_punch(bot, target, bot.dmg);
            return false;
        };
        it->second.death = [g](Bot&, ObjectRef, Vec3 pos) {
            break_glass(*g, pos);
            if (auto* b = blast(*g)) b->crush(pos);
            return false;
        };
    }
    if (auto it = defs.find("nitrogenblow"); it != defs.end()) {
        it->second.on_fighting = [tp, g](Bot& bot, ObjectRef target) {
            // On every tick a weak target, 6 hp or less, is frozen at once; a stronger one takes 1
            // damage about every tenth tick.
            if (Orvik::gethp(target) <= 6)
                freeze(*g, target);
            else if (tp->chance(10))
                bot_punch(bot, target, 1);
            // The exchange above may have cost the bot its object, so nothing more of it is used
            // in that case.
            if (!bot.object.valid()) return true;
            Fields& f = fields(bot);
            bot.temper = 10;
            if (countdown(f, 5, 9, 9)) {
                // Set before kill, so a count that runs out ends with one last strike at the
                // target and a crush, while the wide ice blast in death is left to a bot killed
                // early.
                f.ex = true;
                // The last hit is 10, so a target it would leave with 1 hp or less is frozen
                // instead.
                if (Orvik::gethp(target) <= 11)
                    freeze(*g, target);
                else
                    bot_punch(bot, target, 10);
                if (!bot.object.valid()) return true;
                // Done before kill, while the bot still has a position.
                if (auto* b = blast(*g)) b->crush(bot.object.get_pos());
                bot.orvik.kill(bot);
                return true;
            }
            show_count(bot, std::to_string(f.ti->first) + ":" + std::to_string(f.ti->second));
            return false;
        };
        it->second.death = [g](Bot& bot, ObjectRef, Vec3 pos) {
            break_glass(*g, pos);
            if (!once(bot)) return false;
            // Marks the dying bot so that the scan below, when run by another such bot, passes
            // over it. Without the mark two of them dying side by side could keep hitting each
            // other.
            bot.set_field("orvik_ice", 1);
            auto* b = blast(*g);
            if (!b) return false;
            b->explode(pos, BlastOptions{.radius = 10,
                                         .place = {"default:snowblock", "default:ice", "default:snowblock"},
                                         .place_chance = 2,
                                         .hurt = 0});
            // The blast itself has hurt set to 0; the damage is dealt here, and out to 20, twice
            // the blast radius.
            for (ObjectRef obj : g->objects().get_objects_inside_radius(pos, 20)) {
                if (obj == bot.object) continue;
                // The ice tests are for entities only; players in range are always hit or frozen.
                if (!obj.is_player()) {
                    if (obj.get_entity_name() == orvik_nitroglycerine::kIce || obj.field("orvik_ice").truthy())
                        continue;
                }
                const std::optional<Vec3> p = obj.get_pos();
                if (!p) continue;
                // 80 divided by the distance, with distances under 1 counted as 1: 80 close up, 20
                // at distance 4 and 4 at distance 20.
                const double dmg = (8 / std::max(1.0, engine::distance(pos, *p))) * 10;
                // At distance 4 the damage is 20, so a target with 25 hp or less is frozen and a
                // stronger one is punched in the bot's name.
                if (Orvik::gethp(obj) <= dmg + 5)
                    b->freeze(obj);
                else
                    bot.orvik.punch_by(bot.object, obj, dmg);
            }
            return false;
        };
    }
    // Both kinds share these callbacks and differ in texture, reach of the flames and blast
    // radius.
    for (const char* name : {"lava", "fire"}) {
        auto it = defs.find(name);
        if (it == defs.end()) continue;
        const bool lava = std::string(name) == "lava";
        const std::string texture = lava ? "default_lava.png" : "fire_basic_flame.png";
        it->second.on_load = [](Bot& bot) {
            record_hp2(bot);
            return false;
        };
        it->second.on_step = [tp, g, lava](Bot& bot, double) {
            // In a fight the second roll still counts when the first fails: 1/3 + 2/3 * 1/10 makes
            // a chance of 0.4 per step, against 0.1 otherwise.
            if ((bot.fight.valid() && tp->chance(3)) || tp->chance(10))
                set_fires(*g, bot, lava ? -2 : -1, lava ? 4 : 1);
            return false;
        };
        // The texture is captured by value, because the local string ends with this turn of the
        // loop.
        it->second.on_punched = [g, texture](Bot& bot, ObjectRef, double) {
            // A punch that shield accounts for shows no burst.
            if (shield(bot)) return false;
            if (auto p = bot.object.get_pos()) hit_burst(*g, *p, texture);
            return false;
        };
        it->second.death = [g, lava](Bot& bot, ObjectRef, Vec3 pos) {
            if (!once(bot)) return false;
            // Lava bursts with radius 7 and fire with 5, and both leave flames behind.
            if (auto* b = blast(*g)) b->explode(pos, BlastOptions{.radius = lava ? 7.0 : 5.0, .place = {kFlame, kFlame}});
            return false;
        };
    }
}

}  // namespace orvik_threats
