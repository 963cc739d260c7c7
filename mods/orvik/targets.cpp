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

// An eligible object, with what the decision reads of it: of its type, only these two count.
struct Seen {
    ObjectRef obj;
    Vec3 pos;
    bool player = false, bot = false, monster = false, animal = false;
};

}  // namespace

// Being a bot depends on the entity's type alone: the last type found not to be one is kept, as
// the objects in sight are mostly of a few kinds.
const Bot* Orvik::bot_of(const engine::Entity* e) {
    static thread_local const std::type_info* not_bot = nullptr;
    const std::type_info* type = &typeid(*e);
    if (type == &typeid(Bot)) return static_cast<const Bot*>(e);
    if (type == not_bot) return nullptr;
    const Bot* b = dynamic_cast<const Bot*>(e);
    if (!b) not_bot = type;
    return b;
}

namespace {

// Cheapest tests first: the line of sight reads nodes. The object is looked up once; its script
// fields are read in the same order as team() and gethp() read them. Fills `seen` (reused from
// object to object) and tells whether the object is eligible.
bool eligible(Orvik& o, const Bot& bot, ObjectRef obj, Vec3 here, const std::optional<Sight>& sight, Seen& seen) {
    if (obj == bot.object) return false;
    const std::optional<engine::ObjectState> st = obj.state();
    if (!st) return false;
    const std::optional<std::string> team = o.team(*st);
    if (!team || *team == bot.team) return false;
    // A record with an entity is no player's.
    engine::Entity* e = st->entity;
    seen.obj = obj;
    seen.player = !e && st->player;
    seen.bot = seen.monster = seen.animal = false;
    if (!seen.player) {
        // Things lying about, vehicles and projectiles have no type: an attacking bot would take up
        // fights with them (and destroy dropped loot).
        if (!e || e->name() == kDroppedItem) return false;
        const engine::Value type_value = e->field("type");
        const std::string* text = type_value.string();
        const std::string converted = text ? std::string() : type_value.as_string();
        const std::string_view type = text ? *text : converted;
        if (type.empty()) return false;
        seen.monster = type == "monster";
        seen.animal = type == "animal";
        const Bot* other = Orvik::bot_of(e);
        if (other && other->botname == bot.botname) return false;
        seen.bot = other != nullptr;
    }
    if (Orvik::gethp(*st) <= 0) return false;
    seen.pos = st->pos;
    if (!(engine::distance(here, seen.pos) < bot.arm) && !(sight && sight->in_view(seen.pos))) return false;
    return o.visiable(here, seen.pos).value_or(false);
}

// What one decision came to: the search ends, a fight was taken up without ending it, or nothing.
enum class Decision { Ends, Fights, Nothing };

// What the search reads of the bot itself: it changes only through a decision's callbacks, and is
// taken again after them.
struct Self {
    std::optional<Sight> sight;
    bool hurt = false;
};

Self look(const Orvik& o, const Bot& bot) { return {o.sight(bot), bot.object.get_hp().value_or(0) < bot.hp_max}; }

Decision decide(Orvik& o, Bot& bot, const Seen& seen, Vec3 here, const Self& self) {
    const ObjectRef obj = seen.obj;
    // Nothing remembered: no name to work out.
    const std::string relation = bot.known.empty() ? std::string() : o.getknown(bot, obj);
    const bool enemy = seen.player || seen.bot || seen.monster;
    const bool hurt = self.hurt;
    const bool spared = seen.player && bot.attack_players == 0;

    // With team fighting on, every monster, bot and player of another team is fought, whatever
    // the bot remembers of it.
    if ((o.team_fight || seen.animal || relation == "fight") &&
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
    Self self = look(o, bot);
    bool called = false;
    const std::vector<ObjectRef> listed_now = o.game.objects().get_objects_inside_radius(*here, bot.distance);
    for (ObjectRef obj : listed_now) {
        if (!eligible(o, bot, obj, *here, self.sight, seen)) continue;
        if (o.chance(2)) {
            spare = obj;
            continue;
        }
        const Decision d = decide(o, bot, seen, *here, self);
        if (d == Decision::Ends) return true;
        if (!bot.object.valid()) return false;
        if (d == Decision::Fights) {
            called = true;
            self = look(o, bot);
        }
    }
    if (spare.id() == 0) return true;

    // The candidate set aside is decided on once for each object listed now, each time anew.
    // With no callback since the list was taken, nothing has moved and it still counts the same.
    const size_t listed =
        called ? o.game.objects().count_objects_inside_radius(*here, bot.distance) : listed_now.size();
    for (size_t i = 0; i < listed; ++i) {
        // Unchanged since the last round unless a fight's callback changed it.
        if (!eligible(o, bot, spare, *here, self.sight, seen)) return false;
        const Decision d = decide(o, bot, seen, *here, self);
        if (d == Decision::Ends) return true;
        if (!bot.object.valid()) return false;
        // Nothing was decided, drawn or called: every further round would come out the same.
        if (d == Decision::Nothing) return false;
        self = look(o, bot);
    }
    return false;
}

}  // namespace

void load_targets(engine::Game&, Orvik& o) {
    o.searchobjects = [&o](Bot& b) { return searchobjects(o, b); };
}

}  // namespace orvik
