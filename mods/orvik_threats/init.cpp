// The threat pack's entry: its table, the save hook, poison, acid, thrown debris, the second tree
// eyes spawn, and the load order of its files and kinds.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_threats/files.hpp"
#include "mods/orvik_threats/kinds.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Table;
using engine::TablePtr;
using engine::Value;
using engine::Vec3;
using orvik::Orvik;

OrvikThreats::OrvikThreats(engine::Game& g) : game(g) {
    random = [&g](int a, int b) { return g.random().next(a, b); };
}

orvik::Orvik& OrvikThreats::orvik() const { return *game.table<Orvik>("orvik"); }

// --- poison

bool OrvikThreats::poisoned(ObjectRef obj) const {
    if (obj.is_player()) return tox_obs.count(obj.get_player_name()) > 0;
    return obj.field(kToxMark).truthy() || tox_ents.count(obj.id()) > 0;
}

namespace {

void mark(OrvikThreats& t, ObjectRef obj, const std::string& player) {
    if (!player.empty()) {
        t.tox_obs[player] = 1;
        return;
    }
    // An entity that keeps no script fields is marked in the table instead: two of them next to
    // each other would poison each other without end and overflow the stack.
    if (!obj.set_field(kToxMark, 1) || !obj.field(kToxMark).truthy()) t.tox_ents.insert(obj.id());
}

void unmark(OrvikThreats& t, ObjectRef obj, const std::string& player) {
    if (!player.empty()) {
        t.tox_obs.erase(player);
        return;
    }
    t.tox_ents.erase(obj.id());
    if (obj.field(kToxMark).truthy()) obj.set_field(kToxMark, Value());
}

// One cycle of a chain; the player's name is kept from the first call so that a player who left
// meanwhile still gets their entry cleared.
void tox_cycle(OrvikThreats& t, ObjectRef obj, std::string player) {
    Orvik& o = t.orvik();
    if (player.empty() && obj.is_player()) player = obj.get_player_name();
    const std::optional<engine::ObjectState> st = obj.state();
    if (!st || Orvik::gethp(obj, true) < 1 || o.team(obj).value_or("") == "nuke") {
        // An entity's mark is cleared here too: a bot killed between two cycles and brought back
        // later would otherwise never be poisoned again.
        unmark(t, obj, player);
        return;
    }
    mark(t, obj, player);
    const Vec3 pos = st->pos;
    for (ObjectRef other : t.game.objects().get_objects_inside_radius(pos, 4)) {
        if (other == obj || t.poisoned(other)) continue;
        if (!o.visiable(pos, other).value_or(false)) continue;
        tox_cycle(t, other, "");
    }
    o.punchdmg(obj, 1);
    if (Orvik::gethp(obj, true) < 1 || t.chance(40)) {
        unmark(t, obj, player);
        return;
    }
    OrvikThreats* tp = &t;
    t.game.scheduler().after(t.random(1, 2), [tp, obj, player] { tox_cycle(*tp, obj, player); });
}

}  // namespace

void OrvikThreats::tox(ObjectRef obj) {
    if (obj.id() == 0) return;
    tox_cycle(*this, obj, "");
}

// --- acid

void OrvikThreats::acid(ObjectRef obj) {
    if (Orvik::gethp(obj, true) < 1) return;
    if (const std::optional<Vec3> pos = obj.get_pos()) {
        engine::ParticleSpawnerDef drops;
        drops.amount = 3;
        drops.time = 0.1;
        drops.minpos = drops.maxpos = *pos;
        drops.minvel = {-1, -1, -1};
        drops.maxvel = {1, -1, 1};
        drops.minacc = {0, -10, 0};
        drops.maxacc = {0, -9, 0};
        drops.minexptime = 1;
        drops.maxexptime = 2;
        drops.minsize = 0.1;
        drops.maxsize = 2;
        drops.collisiondetection = true;
        drops.texture = "default_dirt.png^[colorize:#00aa00ff";
        game.effects().add_particlespawner(drops);
    }
    orvik().punchdmg(obj, 1);
    if (Orvik::gethp(obj, true) < 1) return;
    game.scheduler().after(random(1, 4), [this, obj] { acid(obj); });
}

// --- thrown debris

void OrvikThreats::throw_debris(ObjectRef item, const std::string& thrower) {
    if (item.valid()) debris.push_back(Debris{item, thrower, true});
}

void OrvikThreats::debris_step() {
    if (debris.empty()) return;
    // A hit may throw again (a death that drops and flings); those records join after the walk.
    std::vector<Debris> walk = std::move(debris);
    debris.clear();
    std::vector<Debris> kept;
    for (Debris& d : walk) {
        const std::optional<engine::ObjectState> st = d.ob.state();
        const std::optional<Vec3> v = d.ob.get_velocity();
        if (!st || st->hp <= 0 || !v || (v->y == 0 && !d.fresh)) continue;
        d.fresh = false;
        bool hit = false;
        for (ObjectRef other : game.objects().get_objects_inside_radius(st->pos, 1.5)) {
            if (other == d.ob) continue;
            if (!other.is_player()) {
                if (other.get_entity_name() == builtin::kItemEntity) continue;
                // The thrower is spared by its name: bots and the tree eyes carry `botname` (the
                // eyes' sticks start within reach of the eyes and would hit them first).
                const Value name = other.field("botname");
                if (name.is_string() && *name.string() == d.n) continue;
            }
            other.punch(d.ob, 1, Orvik::hit_caps(1));
            d.ob.set_velocity({0, 0, 0});
            hit = true;
            break;
        }
        if (!hit) kept.push_back(std::move(d));
    }
    for (Debris& d : debris) kept.push_back(std::move(d));
    debris = std::move(kept);
}

// --- the save and load hook

TablePtr OrvikThreats::save_hook(orvik::Bot& bot) const {
    const Fields* f = bot.find_part<Fields>(kPackage);
    if (!f) return nullptr;
    auto r = Table::make();
    if (f->clone) {
        r->set("clone", 1);
        return r;
    }
    if (f->natural_monster) {
        r->set("t1", f->t1);
        r->set("t2", f->t2);
        r->set("t3", f->t3);
        r->set("natural_monster", 1);
        r->set("consists", f->consists);
        return r;
    }
    if (f->killed && f->body) {
        auto body = Table::make();
        for (int part : *f->body) body->push(part);
        r->set("body", body);
        r->set("killed", *f->killed);
        r->set("hp_max", bot.hp_max);
        return r;
    }
    return nullptr;
}

void OrvikThreats::load_hook(orvik::Bot& bot, const Table& rec) const {
    auto text = [&](const char* key) {
        const Value v = rec.get(key);
        return v.is_nil() ? std::string() : v.as_string();
    };
    const Value clone = rec.get("clone");
    const Value mimic = rec.get("natural_monster");
    const Value killed = rec.get("killed");
    const Value body = rec.get("body");
    if (clone.is_nil() && mimic.is_nil() && (killed.is_nil() || body.is_nil())) return;
    Fields& f = bot.part<Fields>(kPackage);
    if (!clone.is_nil()) f.clone = clone.integer().value_or(1);
    if (!mimic.is_nil()) {
        f.t1 = text("t1");
        f.t2 = text("t2");
        f.t3 = text("t3");
        f.consists = text("consists");
        f.natural_monster = 1;
    }
    if (!killed.is_nil() && !body.is_nil()) {
        // An empty list comes back as the empty text.
        std::vector<int> parts;
        if (const Table* list = body.table())
            for (size_t i = 1; i <= list->array_length(); ++i)
                if (auto n = list->get(double(i)).integer()) parts.push_back(*n);
        f.body = std::move(parts);
        if (auto n = rec.get("hp_max").integer(); n && *n >= 0) bot.hp_max = *n;
        f.killed = 1;
    }
}

namespace {

void load(engine::Game& game) {
    Orvik* o = game.table<Orvik>("orvik");
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; no threats registered");
        return;
    }
    auto table = std::make_shared<OrvikThreats>(game);
    game.set_table(kPackage, table);
    OrvikThreats* t = table.get();

    load_eyes(game, *t);
    load_sec(game, *t);
    load_lab(game, *t);

    o->savedata[kSaveHook] = [t](orvik::Bot& bot, Table&) { return t->save_hook(bot); };
    o->loaddata[kSaveHook] = [t](orvik::Bot& bot, const Table& rec) { t->load_hook(bot, rec); };
    game.scheduler().register_globalstep([t](double) { t->debris_step(); });

    // The tree-eyes file registers the same action: eyes get two chances per trunk node.
    if (o->spawning) {
        engine::NodeActions::Abm eyes;
        eyes.label = "orvik_threats: tree eyes";
        eyes.nodenames = {"group:tree"};
        eyes.interval = 30;
        eyes.chance = 300;
        eyes.action = [t](Vec3 pos, const engine::Node&, int, int) {
            if (t->eyes_spawn) t->eyes_spawn(pos);
        };
        game.node_actions().register_abm(std::move(eyes));
    }

    register_threats(game, *t, *o);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik", "default"},
    .optional_depends = {"builtin", kBlastPackage, kFirePackage, "vessels", "stairs", "orvik_electric", "mobs"},
    .dir = "mods/orvik_threats",
    .load = load,
}};

}  // namespace

}  // namespace orvik_threats
