// The ant kind's behaviour: founding and hatching, the ant's step (digging, carrying, feeding),
// the hill, the carrier and the saved copies of the colony record.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_ants/orvik_ants.hpp"

namespace orvik_ants {

using engine::ObjectRef;
using engine::Table;
using engine::TablePtr;
using engine::Value;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

constexpr const char* kWalk = "orvik_ants";  // the owner of the paths ants store
constexpr const char* kHex = "0123456789ABCDEF";
// Node kinds an ant digs: soft, plant-like things, and ant bases.
const std::vector<std::string> kDigNodes = {"group:choppy", "group:snappy", "group:flora",
                                            "group:oddly_breakable_by_hand", "group:leaves", kAntBase};

int whole(double v) { return int(std::clamp(std::floor(v + 0.5), -2e9, 2e9)); }

// "12_5_-30" for a rounded position.
std::string team_of(Vec3 p) {
    return std::to_string(whole(p.x)) + "_" + std::to_string(whole(p.y)) + "_" + std::to_string(whole(p.z));
}

// The saved colour is marked with "#": the framework's encoding reads a text of digits back as a
// number, which would lose leading zeros and turn "1E000055" into another value.
std::string saved_colour(const std::string& c) { return c.empty() ? c : "#" + c; }
std::string loaded_colour(const Value& v) {
    if (auto n = v.number(); n && *n >= 0 && *n < 1e8 && *n == std::floor(*n)) {
        // A record written without the mark: its leading zeros return.
        std::string digits = std::to_string(whole(*n));
        return std::string(8 - std::min<size_t>(8, digits.size()), '0') + digits;
    }
    std::string s = v.as_string();
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    return s;
}

}  // namespace

OrvikAnts::OrvikAnts(engine::Game& g, Orvik& o) : game(g), orvik(o) {}

// --- small helpers -----------------------------------------------------------------------------

AntFields* OrvikAnts::fields(Bot& bot) {
    AntFields* f = bot.find_part<AntFields>(kPackage);
    return f && f->orvik_ant == 1 ? f : nullptr;
}
const AntFields* OrvikAnts::fields(const Bot& bot) { return fields(const_cast<Bot&>(bot)); }

bool OrvikAnts::is_ant(ObjectRef obj) {
    Bot* b = Orvik::is_bot(obj);
    return b && fields(*b);
}

bool OrvikAnts::is_base(Vec3 pos) const { return game.map().get_node(pos).name == kAntBase; }

std::optional<Vec3> OrvikAnts::ground_below(Vec3 pos) const {
    const Vec3 p = engine::round(pos);
    for (int i = 1; i <= kGroundDepth; ++i) {
        const Vec3 at = p - Vec3(0, i, 0);
        const engine::NodeDef* def = orvik.known_node(at);
        if (def && def->walkable && !def->buildable_to) return at + Vec3(0, 1, 0);
    }
    return std::nullopt;
}

bool OrvikAnts::may_build(Vec3 pos) const {
    const engine::NodeDef* def = orvik.known_node(pos);
    return def && def->buildable_to && !game.protection().is_protected(pos, "");
}

bool OrvikAnts::diggable(Vec3 pos, const std::optional<Vec3>& home) const {
    if (home && engine::round(*home) == engine::round(pos)) return false;
    if (game.protection().is_protected(pos, "")) return false;
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    if (!meta) return true;
    if (!meta->get_string("owner").empty()) return false;
    // A node holding items (a chest) is left alone: digging it without its callbacks would lose them.
    for (const std::string& list : meta->inventory().list_names())
        if (!meta->inventory().is_empty(list)) return false;
    return true;
}

void OrvikAnts::set_path(Bot& ant, orvik::Path path) {
    ant.path = std::move(path);
    ant.pathn = 1;
    ant.path_owner = kWalk;
    ant.arrived.clear();
}

bool OrvikAnts::path_over(const Bot& ant) const {
    return ant.path.empty() || ant.done == "path";
}

void OrvikAnts::release(ObjectRef carrier) {
    // Its death lets the cargo fall free.
    if (carrier.valid()) orvik.punchdmg(carrier, 20);
}

void OrvikAnts::plain_walk(Bot& ant, Vec3 base, int size) {
    const int a = orvik.random(-1, 1), b = orvik.random(-1, 1);
    Vec3 from = base, to = base + Vec3(a * size, 0, b * size);
    if (std::optional<orvik::Path> way = orvik.creatpath(ant, from, to)) {
        set_path(ant, std::move(*way));
        if (AntFields* f = fields(ant)) f->antdig = DigWalk{};
    }
}

// --- colour and hill ---------------------------------------------------------------------------

void OrvikAnts::gen_color(Bot& ant) {
    if (!ant.home || !is_base(*ant.home)) return;
    std::string c;
    for (int i = 0; i < 6; ++i) c += kHex[orvik.random(0, 15)];
    c += "55";
    if (engine::NodeMeta* meta = game.map().get_meta(*ant.home)) meta->set_string("color", c);
}

void OrvikAnts::set_color(Bot& ant) {
    if (!ant.home || !is_base(*ant.home)) return;
    auto colour = [&] {
        const engine::NodeMeta* meta = game.map().find_meta(*ant.home);
        return meta ? meta->get_string("color") : std::string();
    };
    std::string c = colour();
    if (c.empty()) {
        gen_color(ant);
        c = colour();
    }
    std::optional<engine::ObjectProperties> props = ant.object.get_properties();
    if (!props) return;
    props->textures = std::vector<std::string>(6, std::string(kAntTexture) + "^[colorize:#" + c);
    ant.object.set_properties(*props);
}

std::vector<Vec3> OrvikAnts::hill_cells(Vec3 base, int r) const {
    std::vector<Vec3> out;
    if (r < 1) return out;
    const Vec3 b = engine::round(base);
    double level = b.y;
    int s = 1;
    auto opening = [](int dx, int dy, int dz, int step) {
        if (dy == 0 && (dx == 0 || dz == 0)) return true;
        if (dz == 0 && (std::abs(dx) == step || std::abs(dx) == step + 1)) return true;
        return dx == 0 && (std::abs(dz) == step || std::abs(dz) == step + 1);
    };
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz) {
                if (dx * dx + dy * dy + dz * dz > r * r) continue;
                const Vec3 p = b + Vec3(dx, dy, dz);
                const engine::NodeDef* def = orvik.known_node(p);
                if (!def || !def->buildable_to || game.protection().is_protected(p, "")) continue;
                if (p.y == level && opening(dx, dy, dz, s)) continue;
                if (p.y > level) {
                    level = p.y;
                    ++s;
                }
                out.push_back(p);
            }
    return out;
}

std::vector<Vec3> OrvikAnts::gen_hill(Vec3 base) {
    const engine::NodeMeta* meta = game.map().find_meta(base);
    const int size = meta ? meta->get_int("size") : 0;
    std::vector<Vec3> cells = hill_cells(base, std::min(size, kMaxHillRadius));
    for (size_t n = 0; n < cells.size(); ++n) {
        const Vec3 p = cells[n];
        game.scheduler().after(double(n + 1) * kFillDelay, [this, p] {
            // What was placed there meanwhile stays.
            if (may_build(p)) game.map().set_node(p, engine::Node{kAntHill});
        });
    }
    return cells;
}

void OrvikAnts::gen_hill(Bot& ant) {
    if (ant.home && is_base(*ant.home)) gen_hill(*ant.home);
}

// --- the kind's callbacks ----------------------------------------------------------------------

bool OrvikAnts::spawn(Bot& ant) {
    AntFields& f = ant.part<AntFields>(kPackage);
    f.orvik_ant = 1;
    const std::optional<Vec3> here = ant.object.get_pos();
    if (!here) return false;
    const Vec3 p = engine::round(*here);
    ant.home = p;
    ant.team = team_of(p);

    if (is_base(p)) {
        // A hatchling of the colony.
        const engine::NodeMeta* meta = game.map().find_meta(p);
        if (meta) {
            f.antcolor = meta->get_string("color");
            f.antsize = meta->get_int("size");
            f.antcount = meta->get_int("count");
            ant.team = meta->get_string("team");
        }
        set_color(ant);
        plain_walk(ant, p, f.antsize);
        return false;
    }

    const std::optional<Vec3> site = ground_below(p);
    if (!site) return false;
    ant.home = *site;
    if (!may_build(*site)) return false;
    for (ObjectRef obj : game.objects().get_objects_inside_radius(*here, kFoundingSpace)) {
        const Bot* other = Orvik::is_bot(obj);
        if (other && fields(*other) && other->botname != ant.botname) return false;
    }
    game.map().set_node(*site, engine::Node{kAntBase});
    if (!is_base(*site)) return false;
    gen_color(ant);
    set_color(ant);
    if (engine::NodeMeta* meta = game.map().get_meta(*site)) {
        meta->set_string("team", ant.team);
        f.antcolor = meta->get_string("color");
        f.antsize = meta->get_int("size");
        f.antcount = meta->get_int("count");
    }
    return false;
}

bool OrvikAnts::on_load(Bot& ant) {
    AntFields& f = ant.part<AntFields>(kPackage);
    f.orvik_ant = 1;
    if (!ant.home || !is_base(*ant.home)) return false;
    if (const engine::NodeMeta* meta = game.map().find_meta(*ant.home)) {
        f.antcolor = meta->get_string("color");
        f.antsize = meta->get_int("size");
        f.antcount = meta->get_int("count");
        ant.team = meta->get_string("team");
    }
    set_color(ant);
    return false;
}

bool OrvikAnts::click(Bot& ant, ObjectRef clicker) {
    orvik.punch_by(clicker, ant.object, 2);
    return true;
}

bool OrvikAnts::death(Bot& ant, ObjectRef, Vec3 pos) {
    const AntFields* f = fields(ant);
    const std::string colour = f && !f->antcolor.empty() ? f->antcolor : "000000";
    engine::ParticleSpawnerDef d;
    d.amount = 5;
    d.time = 0.05;
    d.minpos = d.maxpos = pos;
    d.minvel = {-2, -2, -2};
    d.maxvel = {1, 0.5, 1};
    d.minacc = {0, -8, 0};
    d.maxacc = {0, -10, 0};
    d.minexptime = 1;
    d.maxexptime = 2;
    d.minsize = 0.1;
    d.maxsize = 0.5;
    d.texture = "default_dirt.png^[colorize:#" + colour;
    d.collisiondetection = true;
    game.effects().add_particlespawner(d);
    return false;
}

// --- the ant's step ----------------------------------------------------------------------------

bool OrvikAnts::dig_walk(Bot& ant) {
    AntFields& f = *fields(ant);
    const DigWalk walk = *f.antdig;
    f.antdig.reset();
    ant.arrived.clear();
    if (!walk.pos) return false;
    const Vec3 at = *walk.pos;
    // The node is looked at again: what stands there now may not be what was chosen.
    if (game.map().get_node(at).name != walk.node || !diggable(at, ant.home)) return false;
    const std::optional<orvik::Drop> drop = orvik.digdrop(at);
    if (!drop) return false;
    ObjectRef item = game.objects().add_item(at, engine::ItemStack(drop->name, drop->n));
    ant.fight = item;
    game.map().set_node(at, engine::Node{"air"});
    return false;
}

void OrvikAnts::deliver(Bot& ant, AntFields& f) {
    engine::Map& map = game.map();
    const Vec3 home = engine::round(*ant.home);
    if (!is_base(home)) {
        const std::optional<Vec3> site = ground_below(home);
        if (!site || !may_build(*site)) {
            orvik.punchdmg(ant.object, 20);
            return;
        }
        map.set_node(*site, engine::Node{kAntBase});
        ant.home = *site;
        if (engine::NodeMeta* meta = map.get_meta(*site)) {
            meta->set_string("color", f.antcolor);
            meta->set_int("count", f.antcount);
            meta->set_int("size", f.antsize);
            // The colony keeps its name, so its ants and hatchlings stay one team.
            meta->set_string("team", ant.team);
        }
        return;
    }
    int s = 0, count = 0;
    if (const engine::NodeMeta* meta = map.find_meta(home)) {
        s = meta->get_int("s");
        count = meta->get_int("count");
    }
    for (ObjectRef obj : game.objects().get_objects_inside_radius(home, 2)) {
        if (obj.get_attach()) obj.set_detach();
        if (const engine::Entity* e = obj.entity(); e && e->field("team").as_string() == ant.team) continue;
        orvik.punch_by(ant.object, obj, 10);
        ++count;
        ++s;
    }
    if (!ant.object.valid() || !is_base(home)) return;
    engine::NodeMeta* meta = map.get_meta(home);
    if (!meta) return;
    meta->set_int("count", count);
    int size = meta->get_int("size");
    if (s >= kUnitsPerGrowth) {
        ++size;
        meta->set_int("s", 0);
        meta->set_int("size", size);
        gen_hill(home);
    } else {
        meta->set_int("s", s);
    }
    f.antcount = count;
    f.antsize = size;
    plain_walk(ant, home, size);
}

bool OrvikAnts::carry_phase(Bot& ant, AntFields& f) {
    if (!ant.path.empty()) {
        orvik.path(ant);
        if (!ant.object.valid()) return true;
    }
    if (!path_over(ant)) return true;
    const bool reached = ant.done == "path" || ant.arrived == kWalk ||
                         (ant.home && orvik.distance(ant, *ant.home) <= 4);
    const ObjectRef carrier = f.carry;
    if (reached && ant.home) deliver(ant, f);
    if (!ant.object.valid()) return true;
    ant.done.clear();
    ant.arrived.clear();
    // A cargo not fed is not left hanging: the carrier goes and drops it.
    release(carrier);
    f.carry = {};
    ant.fight = {};
    return true;
}

bool OrvikAnts::take_target(Bot& ant, AntFields& f) {
    const ObjectRef target = ant.fight;
    const std::optional<Vec3> here = ant.object.get_pos();
    if (!here || !ant.home) return false;
    Vec3 from = engine::round(*here), to = engine::round(*ant.home);
    std::optional<orvik::Path> way = orvik.creatpath(ant, from, to);
    if (!way) return false;
    this->ant = ant.object;
    carry = target;
    ObjectRef carrier = game.objects().add_entity(*here, kCarrier);
    this->ant = {};
    carry = {};
    if (!carrier.valid()) return true;
    if (!target.set_attach(carrier)) {
        release(carrier);
        return true;
    }
    f.carry = carrier;
    set_path(ant, std::move(*way));
    ant.done.clear();
    return true;
}

bool OrvikAnts::look_for_work(Bot& ant, AntFields& f) {
    const std::optional<Vec3> here = ant.object.get_pos();
    if (!here) return false;
    for (ObjectRef obj : game.objects().get_objects_inside_radius(*here, 5)) {
        if (obj.get_entity_name() != builtin::kItemEntity || obj.get_attach()) continue;
        ant.fight = obj;
        ant.temper = 1;
        return true;
    }
    const std::optional<Vec3> node = game.map().find_node_near(*here, ant.distance, kDigNodes);
    if (!node || !diggable(*node, ant.home)) return false;
    const std::optional<Vec3> stand = orvik.neartarget(ant, *node, 1, 0);
    if (!stand) return false;
    Vec3 from = engine::round(*here), to = *stand;
    std::optional<orvik::Path> way = orvik.creatpath(ant, from, to);
    if (!way) return false;
    set_path(ant, std::move(*way));
    f.antdig = DigWalk{*node, game.map().get_node(*node).name};
    ant.done.clear();
    return true;
}

bool OrvikAnts::on_step(Bot& ant, double) {
    AntFields* f = fields(ant);
    if (!f) return false;
    const std::optional<Vec3> here = ant.object.get_pos();
    if (!here) return true;

    // The framework's node handler digs ant bases for every bot: an ant leaves its own alone.
    if (ant.nodehandler && ant.home && engine::round(ant.nodehandler->pos) == engine::round(*ant.home)) {
        ant.nodehandler.reset();
        if (ant.path_owner != kWalk) {
            if (!ant.path.empty()) orvik.exitpath(ant);
            ant.done.clear();
            ant.arrived.clear();
        }
    }

    // Jostle.
    if (!ant.path.empty() && orvik.chance(20)) {
        for (ObjectRef obj : game.objects().get_objects_inside_radius(*here, 1))
            if (obj != ant.object && is_ant(obj)) {
                orvik.jump(ant);
                break;
            }
    }

    // Dig walk.
    if (f->antdig && (!ant.path.empty() || ant.arrived == kWalk)) {
        if (!ant.path.empty()) {
            orvik.path(ant);
            if (!ant.object.valid()) return true;
        }
        if (!path_over(ant)) return true;
        dig_walk(ant);
    }

    // Carrying home; a carry whose walk was lost (a punch ends it) ends as well.
    if (f->carry.id() != 0) return carry_phase(ant, *f);

    // A target in reach.
    const ObjectRef target = ant.fight;
    const std::optional<Vec3> target_pos = target.get_pos();
    if (target_pos && !target.get_attach() && engine::distance(*here, *target_pos) <= ant.arm + 2) {
        const double hp = Orvik::gethp(target);
        if (hp > 6) {
            if (orvik.punch) orvik.punch(ant, target, 1);
            return false;
        }
        if (hp > 0) {
            if (!ant.home) return false;
            return take_target(ant, *f);
        }
    }

    if (orvik.chance(10)) return look_for_work(ant, *f);
    if (orvik.task_stay_at_home) orvik.task_stay_at_home(ant);
    return false;
}

// --- the base ----------------------------------------------------------------------------------

bool OrvikAnts::base_timer(Vec3 pos) {
    std::string team;
    int count = 0;
    if (const engine::NodeMeta* meta = game.map().find_meta(pos)) {
        team = meta->get_string("team");
        count = meta->get_int("count");
    }
    // Dead entries go as the load limiter drops them.
    std::erase_if(orvik.active, [](const ObjectRef& obj) {
        if (!obj.valid() || !obj.entity()) return true;
        auto hp = obj.get_hp();
        return !hp || *hp <= 0;
    });
    int n = 0;
    for (const ObjectRef& obj : orvik.active) {
        const Bot* b = Orvik::is_bot(obj);
        if (!b || !fields(*b) || b->team != team) continue;
        ++n;
        if (n >= count || n > max) return true;
    }
    game.objects().add_entity(engine::round(pos), kAnt);
    return true;
}

// --- saved state -------------------------------------------------------------------------------

TablePtr OrvikAnts::save_hook(Bot& bot) {
    const AntFields* f = fields(bot);
    if (!f) return nullptr;
    TablePtr t = Table::make();
    t->set("orvik_ant", 1);
    t->set("team", bot.team);
    t->set("antcolor", saved_colour(f->antcolor));
    t->set("antcount", f->antcount);
    t->set("antsize", f->antsize);
    return t;
}

void OrvikAnts::load_hook(Bot& bot, const Table& record) {
    if (!record.get("orvik_ant").truthy()) return;
    AntFields& f = bot.part<AntFields>(kPackage);
    f.orvik_ant = 1;
    if (Value v = record.get("team"); !v.is_nil()) bot.team = v.as_string();
    if (Value v = record.get("antcolor"); !v.is_nil()) f.antcolor = loaded_colour(v);
    f.antcount = Orvik::whole_of(record.get("antcount")).value_or(0);
    f.antsize = Orvik::whole_of(record.get("antsize")).value_or(0);
}

// --- the carrier -------------------------------------------------------------------------------

void Carrier::on_activate(const std::string&, double) {
    if (!ants_.carry.valid()) {
        object.remove();
        return;
    }
    carry = ants_.carry;
    ant = ants_.ant;
    ants_.carry = {};
    ants_.ant = {};
}

void Carrier::on_step(double dtime, const engine::MoveResult&) {
    time += dtime;
    if (time < OrvikAnts::kCarrierTick) return;
    time = 0;
    act();
}

void Carrier::act() {
    const std::optional<Vec3> at = ant.get_pos();
    const std::optional<engine::Attachment> held = carry.get_attach();
    if (!at || Orvik::gethp(ant) <= 0 || !held || held->parent != object) {
        ants_.orvik.punchdmg(object, 20);
        return;
    }
    const std::optional<Vec3> own = object.get_pos();
    if (!own) return;
    object.set_velocity((*at + Vec3(0, 0.5, 0) - *own) * 4);
}

Value Carrier::field(std::string_view name) const {
    if (name == "time") return time;
    if (name == "type") return type;
    return {};
}

}  // namespace orvik_ants
