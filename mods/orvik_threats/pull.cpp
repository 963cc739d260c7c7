// The pull monster, which drags its victims into the ground, and the pull master.
#include <array>
#include <string>
#include <vector>

#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

// Runs a monster that sinks into the ground, drags victims after it and climbs out again, and a
// master that buries victims and calls such monsters. The hooks mostly set flags and paths in the
// bot's Fields, and pull_step acts on them one cell per step. Its checks run in a fixed order:
// climbing, starting a climb, being under, going under, camouflage. A punch by the bot queues a
// drag, which forces it under; a punch it takes can make it hide or end its sleep.
constexpr const char* kPullMonster = "orvik_threats:pull_monster";
constexpr const char* kPullTexture = "orvik_threats_pull.png";
constexpr const char* kSlime = "orvik_threats:slime";
constexpr int kBright = 9;

bool walkable(engine::Game& game, Vec3 p) {
    const engine::NodeDef* d = def_at(game, p);
    return d && d->walkable;
}
// A registered node one can fall through.
bool hollow(engine::Game& game, Vec3 p) {
    // A cell without a definition is neither hollow nor walkable, so sinkable lets it pass while
    // walkable refuses it.
    const engine::NodeDef* d = def_at(game, p);
    return d && !d->walkable;
}

// For ground at height 10 the cells are 10, 9, 8 and 7. sinkable tests the lower three, because
// the top one is the open cell the bot or victim sinks through.
std::array<Vec3, 4> sink_cells(Vec3 ground) {
    return {ground, ground - Vec3(0, 1, 0), ground - Vec3(0, 2, 0), ground - Vec3(0, 3, 0)};
}
bool sinkable(engine::Game& game, const std::array<Vec3, 4>& c) {
    return !hollow(game, c[1]) && !hollow(game, c[2]) && !hollow(game, c[3]);
}

void show_texture(Bot& bot, const std::string& texture) {
    if (std::optional<engine::ObjectProperties> props = bot.object.get_properties()) {
        props->visual = "mesh";
        props->mesh = bot.orvik.character_model;
        props->textures = {texture};
        bot.object.set_properties(*props);
    }
}

void stop_walking(Bot& bot) {
    if (bot.orvik.rndwalk) bot.orvik.rndwalk(bot, false);
    if (bot.orvik.stand) bot.orvik.stand(bot);
}

// Any object near pos that is not a bot of the team.
bool strangers(engine::Game& game, const Bot& bot, Vec3 pos, double r) {
    // Players and loose objects count too. The bot does not count itself, being of its own team.
    for (ObjectRef obj : game.objects().get_objects_inside_radius(pos, r)) {
        const Bot* other = Orvik::is_bot(obj);
        if (!other || other->team != bot.team) return true;
    }
    return false;
}

bool pull_step(engine::Game& game, OrvikThreats& t, Bot& bot) {
    Fields& f = fields(bot);
    Orvik& o = bot.orvik;
    // 1. climbing out
    if (f.movefromslp) {
        // One path cell per step; the step that finds the path empty ends the climb.
        stop_walking(bot);
        if (!f.movefromslp->empty()) {
            bot.object.set_pos(f.movefromslp->front());
            f.movefromslp->erase(f.movefromslp->begin());
        } else {
            f.movefromslp.reset();
        }
        return true;
    }
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return true;
    const Vec3 here = engine::round(*at);
    // 2. the climb starts
    if (f.domovefromslp) {
        f.domovefromslp = false;
        const Vec3 roof = here + Vec3(0, 3, 0);
        // If the cell three up is not walkable, no path is built and the step goes on with the
        // checks below.
        if (walkable(game, roof)) {
            std::vector<Vec3> path;
            int free = 0;
            for (int i = 1; i <= 103; ++i) {
                const Vec3 p = roof + Vec3(0, i, 0);
                path.push_back(p);
                // Looks for three hollow cells in a row. With the roof at 20, cell 21 solid and 22
                // to 24 hollow, the path is 21 to 24 and ends at 24. Any other cell sets the count
                // back to 0, and a bot with no opening within 103 cells is killed.
                free = hollow(game, p) ? free + 1 : 0;
                if (free == 3) {
                    f.movefromslp = std::move(path);
                    f.sleep.reset();
                    return true;
                }
            }
            o.kill(bot);
            return true;
        }
    }
    // 3. under the ground
    if (f.sleep) {
        Fields::Sink& s = *f.sleep;
        if (!s.pos.empty()) {
            bot.object.set_pos(s.pos.front());
            s.pos.erase(s.pos.begin());
            // With a drag running, the step goes on so that bot and victim sink together.
            if (!f.pull_down) return true;
        }
        if (f.pull_down) {
            Fields::Pull& p = *f.pull_down;
            if (p.target.valid() && !p.pos.empty()) {
                // Three cells left means the victim has not moved yet. If the bot is already down,
                // the drag came too late and is dropped. In a normal drag both lists go from 3 to
                // 2 in the same step, so this does not match.
                if (p.pos.size() == 3 && s.pos.empty()) {
                    f.pull_down.reset();
                    f.sleep.reset();
                    return false;
                }
                p.target.set_pos(p.pos.front());
                p.pos.erase(p.pos.begin());
                return true;
            }
            const std::optional<Vec3> victim = p.target.get_pos();
            if (victim && Orvik::gethp(p.target) > 0 && o.distance(bot, *victim) <= bot.arm + 1) {
                bot_punch(bot, p.target, 1);
                // The punch can leave the bot itself gone, so its fields must not be touched after
                // it.
                if (!bot.object.valid()) return true;
                if (Orvik::gethp(p.target) <= 0) {
                    set_hp(bot, bot.hp_max);
                    o.showhp(bot, true);
                    f.domovefromslp = true;
                }
                return true;
            }
            // The victim is gone, dead or out of reach: drop the drag and the sleep together.
            f.sleep.reset();
            f.pull_down.reset();
            return false;
        }
        if (f.hide) {
            // Undoes the 0.2 that pull_punched set.
            bot.time = bot.otime;
            if (t.chance(2)) {
                // Strangers within 10 keep it hidden, unless it was punched while under.
                if (!f.abortsleep && strangers(game, bot, s.ground, 10)) return true;
                f.hide = false;
                f.pull_down.reset();
                f.domovefromslp = true;
            }
            if (f.hide) return true;
        }
        // Light is read at the entrance cell, not at the buried bot. No reading means the bot is
        // killed.
        const std::optional<int> light = game.lighting().get_node_light(s.ground);
        if (!light) {
            o.kill(bot);
            return true;
        }
        if (*light <= kBright || f.abortsleep) {
            f.domovefromslp = true;
            return false;
        }
        // In bright light, one step in ten on average checks for strangers in range, and a sleeper
        // with none near is removed.
        if (t.chance(10)) {
            if (strangers(game, bot, s.ground, bot.distance)) return true;
            o.kill(bot);
        }
        return true;
    }
    // 4. going under
    if (t.chance(10) || f.pull_down || f.hide) {
        const Vec3 ground = here - Vec3(0, 1, 0);
        const std::optional<int> light = game.lighting().get_node_light(ground);
        if (!light) return false;
        if (*light > kBright || f.pull_down || f.hide) {
            const std::array<Vec3, 4> c = sink_cells(ground);
            // A failed dive drops the drag but leaves hide set, so hiding is tried again on later
            // steps.
            if (!sinkable(game, c)) {
                f.pull_down.reset();
                return false;
            }
            // Three cells to pass, the fourth only tested: from 11 the bot goes through 10, 9 and
            // 8.
            f.sleep = Fields::Sink{ground, {c[0], c[1], c[2]}, c};
            stop_walking(bot);
            return true;
        }
        return false;
    }
    // 5. camouflage
    if (t.chance(10)) {
        const engine::NodeDef* below = def_at(game, engine::round(*at - Vec3(0, 1.5, 0)));
        if (below && !below->tiles.empty()) {
            f.tex = below->tiles[0];
            show_texture(bot, f.tex);
        }
    }
    return false;
}

// Only records the drag; pull_step carries it out. A victim already inside a walkable cell is left
// alone, and a running drag is not replaced.
void pull_punching(engine::Game& game, Bot& bot, ObjectRef target) {
    Fields& f = fields(bot);
    if (f.pull_down) return;
    const std::optional<Vec3> p = target.get_pos();
    if (!p) return;
    const Vec3 cell = engine::round(*p);
    if (walkable(game, cell)) return;
    const std::array<Vec3, 4> c = sink_cells(cell - Vec3(0, 1, 0));
    if (!sinkable(game, c)) return;
    f.pull_down = Fields::Pull{{c[0], c[1], c[2]}, c, target};
}

bool pull_load(engine::Game& game, Bot& bot) {
    bot.move.speed = 0.5;
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return false;
    const Vec3 here = engine::round(*at);
    // Being inside a walkable cell is taken as having been unloaded underground. The sleep is
    // rebuilt from the position, with an empty path because the bot is already down.
    if (!walkable(game, here)) return false;
    Fields& f = fields(bot);
    const Vec3 up = here + Vec3(0, 3, 0);
    const std::optional<int> light = game.lighting().get_node_light(up);
    if (!light) return false;
    if (walkable(game, up))
        f.domovefromslp = true;
    else if (*light > kBright)
        f.sleep = Fields::Sink{up, {}, sink_cells(up)};
    else
        f.domovefromslp = true;
    return false;
}

void pull_punched(engine::Game& game, Bot& bot) {
    Fields& f = fields(bot);
    show_texture(bot, kPullTexture);
    // The burst uses the camouflage texture, so it must come before tex is cleared.
    if (auto p = bot.object.get_pos()) hit_burst(game, *p, f.tex.empty() ? "default_dirt.png" : f.tex);
    f.tex.clear();
    if (f.sleep || f.hide) f.abortsleep = true;
    if (f.hide || !bot.fight.valid()) return;
    const double hp = bot.object.get_hp().value_or(0);
    if (!f.ohp) {
        // The first hit taken with a target sets the limit: at 50 hp it is 40, and a later hit
        // that finds 39 makes the bot hide, while 40 does not.
        f.ohp = hp * 0.8;
        return;
    }
    if (hp >= *f.ohp) return;
    if (const std::optional<Vec3> at = bot.object.get_pos(); at && walkable(game, engine::round(*at))) return;
    f.hide = true;
    f.ohp.reset();
    bot.time = 0.2;
    // pull_step handles a drag before hiding, so a drag left here would hold the hiding back.
    f.pull_down.reset();
}

void master_punching(engine::Game& game, ObjectRef target) {
    const std::optional<Vec3> p = target.get_pos();
    if (!p) return;
    const Vec3 cell = engine::round(*p);
    // For a victim in cell 20, cells 18 to 14 must not be hollow. The victim then moves down 4 and
    // cell 16 becomes slime, unless it is protected.
    for (int i = 2; i <= 6; ++i)
        if (hollow(game, cell - Vec3(0, i, 0))) return;
    target.set_pos(*p - Vec3(0, 4, 0));
    const Vec3 buried = cell - Vec3(0, 4, 0);
    if (!game.protection().is_protected(buried, "")) game.map().set_node(buried, {kSlime});
}

void master_step(engine::Game& game, OrvikThreats& t, Bot& bot) {
    Orvik& o = bot.orvik;
    if (!bot.fight.valid() || !t.chance(20)) return;
    int count = 0;
    // A copy, since killing bots in the loop could change the framework's list.
    const std::vector<ObjectRef> active = o.active;
    for (ObjectRef obj : active) {
        Bot* b = Orvik::is_bot(obj);
        if (!b || obj.get_entity_name() != kPullMonster) continue;
        // Monsters below half the default lifetime are killed and not counted: with 600, those
        // under 300. The 21st counted one ends the call.
        if (b->lifetimer.value_or(o.lifetimer) < o.lifetimer / 2.0) {
            o.kill(*b);
            continue;
        }
        if (++count > 20) return;
    }
    // Gives 3 to 11 tries; a try without a spot or with a hollow cell beneath it adds no monster.
    const int tries = t.random(2, 10) + 1;
    ObjectRef self = bot.object, target = bot.fight;
    for (int i = 0; i < tries && self.valid(); ++i) {
        const std::optional<Vec3> spot = o.random_pos(bot, 5, 10).first;
        if (!spot) continue;
        bool solid = true;
        // For a spot at 20, cells 18 to 15 are tested and the monster appears at 17, already
        // buried.
        for (int k = 2; k <= 5 && solid; ++k) solid = !hollow(game, *spot - Vec3(0, k, 0));
        if (!solid) continue;
        ObjectRef added = game.objects().add_entity(*spot - Vec3(0, 3, 0), kPullMonster);
        if (Bot* b = Orvik::is_bot(added)) {
            b->temper = 2;
            b->fight = target;
        }
    }
}

}  // namespace

void pull_kinds(engine::Game& game, OrvikThreats& t, Defs& defs) {
    OrvikThreats* tp = &t;
    engine::Game* g = &game;
    if (auto it = defs.find("pull_monster"); it != defs.end()) {
        it->second.on_step = [g, tp](Bot& bot, double) { return pull_step(*g, *tp, bot); };
        it->second.on_punching = [g](Bot& bot, ObjectRef target) {
            pull_punching(*g, bot, target);
            return false;
        };
        it->second.on_detect_enemy = [](Bot& bot, ObjectRef) {
            show_texture(bot, kPullTexture);
            return false;
        };
        it->second.on_load = [g](Bot& bot) { return pull_load(*g, bot); };
        it->second.on_punched = [g](Bot& bot, ObjectRef, double) {
            pull_punched(*g, bot);
            return false;
        };
    }
    if (auto it = defs.find("pull_master_monster"); it != defs.end()) {
        it->second.on_punching = [g](Bot&, ObjectRef target) {
            master_punching(*g, target);
            return false;
        };
        it->second.on_step = [g, tp](Bot& bot, double) {
            master_step(*g, *tp, bot);
            return !bot.object.valid();
        };
        it->second.on_punched = [g](Bot& bot, ObjectRef, double) {
            show_texture(bot, kPullTexture);
            if (auto p = bot.object.get_pos()) hit_burst(*g, *p, "default_dirt.png");
            return false;
        };
        it->second.death = [g](Bot& bot, ObjectRef, Vec3 pos) {
            // once lets the death effect run a single time until ex is cleared a second later. The
            // delayed call holds an object reference and looks the bot up again, because the bot
            // may be gone by then.
            if (!once(bot)) return false;
            if (auto* b = blast(*g)) b->explode(pos);
            ObjectRef self = bot.object;
            g->scheduler().after(1, [self] {
                if (Bot* b = Orvik::is_bot(self)) fields(*b).ex = false;
            });
            return false;
        };
    }
}

}  // namespace orvik_threats
