// The target search: a bot looks about itself and decides, by team, kind and what it remembers of
// each object, whom to fight, whom to walk to and whom to run from.
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/entity.hpp"
#include "engine/objects.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::Vec3;

namespace {

constexpr std::string_view kDroppedItem = "__builtin:item";

// A friend beyond this is walked to.
constexpr double kMemberNear = 7;

bool has_target(const Bot& bot) { return bot.fight.valid() || bot.fly.valid() || bot.come.valid(); }

// An eligible object, with what the decision reads of it.
struct Seen {
    ObjectRef obj;
    Vec3 pos;
    bool player = false, bot = false;
    std::string type;
};

// Being a bot depends on the entity's type alone: the last type found not to be one is kept, as
// the objects in sight are mostly of a few kinds.
const Bot* as_bot(const engine::Entity* e) {
    static thread_local const std::type_info* not_bot = nullptr;
    const std::type_info* type = &typeid(*e);
    if (type == not_bot) return nullptr;
    const Bot* b = dynamic_cast<const Bot*>(e);
    if (!b) not_bot = type;
    return b;
}

// Cheapest tests first: the line of sight reads nodes. Fills `seen` (reused from object to
// object) and tells whether the object is eligible.
bool eligible(Orvik& o, const Bot& bot, ObjectRef obj, Vec3 here, Seen& seen) {
    if (obj == bot.object) return false;
    const std::optional<std::string> team = o.team(obj);
    if (!team || *team == bot.team) return false;
    // A record with an entity is no player's.
    engine::Entity* e = obj.entity();
    seen.obj = obj;
    seen.player = !e && obj.is_player();
    seen.bot = false;
    seen.type.clear();
    if (!seen.player) {
        // Things lying about, vehicles and projectiles have no type: nobody to fight or flee.
        if (!e || e->name() == kDroppedItem) return false;
        const engine::Value type = e->field("type");
        if (const std::string* t = type.string())
            seen.type = *t;
        else
            seen.type = type.as_string();
        if (seen.type.empty()) return false;
        const Bot* other = as_bot(e);
        if (other && other->botname == bot.botname) return false;
        seen.bot = other != nullptr;
    }
    if (Orvik::gethp(obj) <= 0) return false;
    const std::optional<Vec3> there = obj.get_pos();
    if (!there) return false;
    seen.pos = *there;
    if (!(engine::distance(here, seen.pos) < bot.arm) && !o.viewfield(bot, seen.pos)) return false;
    return o.visiable(here, seen.pos).value_or(false);
}

// What one decision came to: the search ends, a fight was taken up without ending it, or nothing.
enum class Decision { Ends, Fights, Nothing };

Decision decide(Orvik& o, Bot& bot, const Seen& seen, Vec3 here) {
    const ObjectRef obj = seen.obj;
    // Nothing remembered: no name to work out.
    const std::string relation = bot.known.empty() ? std::string() : o.getknown(bot, obj);
    const std::string& type = seen.type;
    const bool enemy = seen.player || seen.bot || type == "monster";
    // A friend, a pursuer or a caller is met as remembered; the team rule is for the others.
    const bool by_relation = relation == "member" || relation == "fly" || relation == "come";
    const bool hurt = bot.object.get_hp().value_or(0) < bot.hp_max;
    const bool spared = seen.player && bot.attack_players == 0;

    if (!by_relation && (o.team_fight || type == "animal" || relation == "fight") &&
        (bot.attacking == 1 || enemy || relation == "fight" || (relation.empty() && hurt && !spared))) {
        bot.temper = 2;
        bot.fight = obj;
        if (bot.on_detect_enemy) bot.on_detect_enemy(bot, obj);
        if (!bot.object.valid()) return Decision::Ends;
        if (enemy || relation == "fight" || o.chance(3)) {
            if (o.sayrnd) o.sayrnd(bot, "come here", "", false);
            return Decision::Ends;
        }
        return Decision::Fights;
    }
    if (relation == "come") {
        bot.zeal = 2;
        bot.come = obj;
        return Decision::Ends;
    }
    if (relation == "fly") {
        bot.temper = -0.3;
        bot.fly = obj;
        if (o.sayrnd) o.sayrnd(bot, "ahh", "", false);
        if (o.searchhelp && bot.object.valid()) o.searchhelp(bot);
        return Decision::Ends;
    }
    if (bot.coming == 1 && relation == "member" && engine::distance(here, seen.pos) > kMemberNear) {
        bot.come = obj;
        bot.zeal = 5;
        return Decision::Ends;
    }
    return Decision::Nothing;
}

bool searchobjects(Orvik& o, Bot& bot) {
    if (has_target(bot) || (bot.attacking == 0 && bot.mood < 0) || !o.chance(bot.attack_chance)) return false;
    o.showstatus(bot, "search objects");
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here) return false;

    ObjectRef spare;
    Seen seen;
    for (ObjectRef obj : o.game.objects().get_objects_inside_radius(*here, bot.distance)) {
        if (!eligible(o, bot, obj, *here, seen)) continue;
        if (o.chance(2)) {
            spare = obj;
            continue;
        }
        if (decide(o, bot, seen, *here) == Decision::Ends) return true;
        if (!bot.object.valid()) return false;
    }
    if (spare.id() == 0) return true;

    // The candidate set aside is decided on once for each object listed now, each time anew.
    const size_t listed = o.game.objects().count_objects_inside_radius(*here, bot.distance);
    for (size_t i = 0; i < listed; ++i) {
        // Unchanged since the last round unless a fight's callback changed it.
        if (!eligible(o, bot, spare, *here, seen)) return false;
        const Decision d = decide(o, bot, seen, *here);
        if (d == Decision::Ends) return true;
        if (!bot.object.valid()) return false;
        // Nothing was decided, drawn or called: every further round would come out the same.
        if (d == Decision::Nothing) return false;
    }
    return false;
}

}  // namespace

void load_targets(engine::Game&, Orvik& o) {
    o.searchobjects = [&o](Bot& b) { return searchobjects(o, b); };
}

}  // namespace orvik
