// Light seeking: day bots look for light and night bots for darkness, walk to a better spot, light
// their own spot with a carried light source, and are hurt when stuck in the wrong light.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/game.hpp"
#include "engine/light.hpp"
#include "engine/registry.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

constexpr const char* kLightWalk = "light";
constexpr int kMaxUnseenSpots = 9;  // spots accepted before an unseen one may cost a path search
const Vec3 kUp(0, 1, 0);

bool day_bot(const Bot& b) { return b.light > 0; }
bool liked(const Bot& b, int level) { return day_bot(b) ? level >= b.lowestlight : level <= b.lowestlight; }
bool better(const Bot& b, int level, int best) { return day_bot(b) ? level > best : level < best; }
// Below ground for a day bot, above it for a night bot: where the wrong light hurts.
bool wrong_side(const Bot& b, const Vec3& p) { return day_bot(b) ? p.y < 0 : p.y > 0; }

// The node below the bot: the cell its feet stand in.
std::optional<Vec3> feet_cell(const Bot& b) {
    const std::optional<Vec3> pos = b.object.get_pos();
    if (!pos) return std::nullopt;
    return engine::round(*pos) - kUp;
}

std::optional<int> light_at(Orvik& o, Vec3 p) { return o.game.lighting().get_node_light(p); }

// The walk has reached its spot: idling resumes.
bool arrive(Orvik& o, Bot& bot) {
    bot.done.clear();
    bot.arrived.clear();
    bot.gotolight = false;
    if (o.stand) o.stand(bot);
    if (o.rndwalk)
        o.rndwalk(bot, true);
    else
        bot.isrnd = true;
    return true;
}

// One step of a walk to a found spot; nothing when the bot is not on one.
std::optional<bool> walk_to_light(Orvik& o, Bot& bot) {
    if (!bot.gotolight) return std::nullopt;
    // Another behaviour may have taken the path over or dropped it; the flag would go stale.
    if (bot.path_owner != kLightWalk) {
        bot.gotolight = false;
        return std::nullopt;
    }
    if (bot.path.empty()) {
        if (bot.arrived == kLightWalk) return arrive(o, bot);
        bot.gotolight = false;
        return std::nullopt;
    }
    o.path(bot);
    if (!bot.object.valid()) return true;
    if (!bot.done.empty() || bot.arrived == kLightWalk) return arrive(o, bot);
    // Judged at the same cell the check reads, so that leaving early never starts a new search.
    const std::optional<Vec3> p = feet_cell(bot);
    const std::optional<int> level = p ? light_at(o, *p) : std::nullopt;
    if (level && liked(bot, *level)) {
        if (o.exitpath) o.exitpath(bot);
        bot.gotolight = false;
    } else if (bot.path.empty()) {
        bot.gotolight = false;  // blocked or given up on the way
    }
    return true;
}

}  // namespace

Orvik::LightSpot Orvik::lightsearch(Bot& bot, Vec3 p, int l, const std::function<bool()>& unseen_draw) {
    LightSpot out;
    out.best = l;
    const int limit = day_bot(bot) ? engine::Lighting::kSunLight : 0;
    const bool hurts = bot.lightdamage == 1 && wrong_side(bot, p);
    // A distance that is not a number searches nothing (an infinite one would never end).
    const int reach = std::isfinite(bot.distance) ? int(std::clamp(bot.distance, 0.0, 1e9)) : 0;
    bool trapped = true;
    auto end = [&out] {
        out.ended = true;
        return out;
    };
    for (int r = 1; r <= reach; ++r) {
        // At every shell after a solid one.
        if (r > 1 && trapped && hurts && stuckinblock) {
            stuckinblock(bot);
            if (!bot.object.valid()) return end();
        }
        trapped = true;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                const bool face = std::abs(y) == r || std::abs(x) == r;
                for (int z = -r; z <= r; z += face ? 1 : 2 * r) {
                    const Vec3 n = p + Vec3(x, y, z);
                    const engine::NodeDef* def = known_node(n);
                    if (!def) return end();
                    if (def->walkable) continue;
                    trapped = false;
                    if (out.best == limit) continue;  // nothing can beat it
                    const std::optional<int> level = light_at(*this, n);
                    if (!level) return end();
                    if (!better(bot, *level, out.best)) continue;
                    const engine::NodeDef* below = known_node(n - kUp);
                    const engine::NodeDef* above = known_node(n + kUp);
                    if (!below || !above) return end();
                    if (!below->walkable || above->walkable) continue;
                    bool take = visiable(bot, n).value_or(false);
                    if (!take && out.accepted < kMaxUnseenSpots && unseen_draw()) {
                        Vec3 from = p, to = n;
                        take = creatpath(bot, from, to, std::nullopt, true).has_value();
                        if (!bot.object.valid()) return end();
                    }
                    if (!take) continue;
                    ++out.accepted;
                    showpath(n, 3);
                    out.best = *level;
                    out.spot = n;
                }
            }
    }
    return out;
}

bool Orvik::lightcheck(Bot& bot) {
    showstatus(bot, "check light");
    const std::optional<Vec3> at = feet_cell(bot);
    if (!at) return false;
    const Vec3 p = *at;
    const std::optional<int> l = light_at(*this, p);
    if (!l || liked(bot, *l)) return false;

    showstatus(bot, "escape light");
    const LightSpot found = lightsearch(bot, p, *l, [this] { return chance(20); });
    if (!bot.object.valid()) return true;
    if (found.ended) return false;

    if (!found.spot) {
        if (bot.lightdamage == 1 && wrong_side(bot, p)) {
            punchdmg(bot.object, 1);
            if (!bot.object.valid()) return true;
        }
        if (bot.lightdamage == 0 || !enable_build) return true;
        // A light source only makes a night bot's spot worse.
        if (!day_bot(bot) || !place) return false;
        for (const auto& [item, count] : bot.inv) {
            const engine::NodeDef* d = game.registry().node(item);
            if (count <= 0 || !d || d->light_source <= 0) continue;
            place(bot, p, item);
            return true;
        }
        return false;
    }

    Vec3 from = p, to = *found.spot;
    std::optional<Path> way = creatpath(bot, from, to, std::nullopt, true);
    if (!bot.object.valid()) return true;
    if (!way) return false;
    showstatus(bot, "go to light: " + std::to_string(*l) + " " + std::to_string(found.best));
    if (rndwalk)
        rndwalk(bot, false);
    else
        bot.isrnd = false;
    bot.path = std::move(*way);
    bot.pathn = 1;
    bot.done.clear();
    bot.path_owner = kLightWalk;
    bot.arrived.clear();
    bot.gotolight = true;
    return true;
}

void load_seeklight(engine::Game&, Orvik& o) {
    o.light = [&o](Bot& bot) {
        if (std::optional<bool> walking = walk_to_light(o, bot)) return *walking;
        if (!bot.isrnd || !bot.path.empty() || bot.light == 0 || !o.chance(10)) return false;
        if (o.max_path_delay > o.max_path_delay_time) return false;
        return o.lightcheck(bot);
    };
}

}  // namespace orvik
