// The ant kind's behaviour: founding and hatching, the ant's step (digging, carrying, feeding),
// the hill, the carrier and the saved copies of the colony record.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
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

// Runs ant colonies whose record (team, colour, count, size and growth units) lives in the
// metadata of the base node; the ants hold copies of the first four. A new ant founds a base or
// joins the one it stands on, then on_step walks it out, digs, and brings loot or weak victims
// home on a carrier entity. A delivery raises the counts and may enlarge the hill, which scheduled
// calls fill over time, and base_timer hatches ants up to the count. When the base is gone, an
// ant's copy serves to rebuild it.
constexpr const char* kWalk = "orvik_ants";  // the owner of the paths ants store
constexpr const char* kHex = "0123456789ABCDEF";
// Node kinds an ant digs: soft, plant-like things, and ant bases.
const std::vector<std::string> kDigNodes = {"group:choppy", "group:snappy", "group:flora",
                                            "group:oddly_breakable_by_hand", "group:leaves", kAntBase};

// Rounds halves up and clamps, so the cast to int cannot overflow: 2.5 gives 3 and -2.5 gives -2.
int whole(double v) { return int(std::clamp(std::floor(v + 0.5), -2e9, 2e9)); }

// "12_5_-30" for a rounded position.
std::string team_of(Vec3 p) {
    return std::to_string(whole(p.x)) + "_" + std::to_string(whole(p.y)) + "_" + std::to_string(whole(p.z));
}

// The saved colour is marked with "#": the framework's encoding reads a text of digits back as a
// number, which would lose leading zeros and turn "1E000055" into another value.
std::string saved_colour(const std::string& c) { return c.empty() ? c : "#" + c; }
// The number 1255 comes back as "00001255", and the text "#1E000055" as "1E000055". Only whole
// numbers below 1e8 fit a colour of eight digits; anything else is taken as text.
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
    // The flag is tested as well as the part, so the part alone does not make a bot an ant; spawn,
    // on_load and load_hook set it.
    AntFields* f = bot.find_part<AntFields>(kPackage);
    return f && f->orvik_ant == 1 ? f : nullptr;
}
const AntFields* OrvikAnts::fields(const Bot& bot) { return fields(const_cast<Bot&>(bot)); }

bool OrvikAnts::is_ant(ObjectRef obj) {
    Bot* b = Orvik::is_bot(obj);
    return b && fields(*b);
}

bool OrvikAnts::is_base(Vec3 pos) const { return game.map().get_node(pos).name == kAntBase; }

// Looks downwards from the cell below pos and returns the cell above the first solid node: from y
// = 12 with ground at y = 9 it returns y = 10. That cell itself is not checked, so callers must
// test that it can be replaced.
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

// Refuses the ant's own base, protected cells, owned nodes and nodes holding items; a node without
// metadata passes, as it can have neither an owner nor items there.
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

// Gives the ant a new path under the ants' own mark. The old arrival mark is cleared, because
// on_step and carry_phase would read it as the end of this walk. `done` is left as it is; callers
// that need it empty clear it themselves.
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

// Sends the ant from the base to one of the eight points around it or to the base itself: size 3
// with draws -1 and 1 leads to (-3, 0, 3) from the base. The empty DigWalk makes on_step follow
// the path in its dig branch, where dig_walk then finds no node to dig.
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

namespace {

// A hill may take the cell: a registered node that is replaceable.
bool replaceable_at(const Orvik& o, Vec3 p) {
    const engine::NodeDef* def = o.known_node(p);
    return def && def->buildable_to;
}

// The cells of a hill's ball in fill order (dy outermost, then dx, then dz), each judged when the
// walk reaches it. The base layer keeps a cross of tunnels; every layer keeps openings on the
// axis lines at the layer's step and one beyond, the first filled cell of a layer raising the step.
class HillWalk {
public:
    HillWalk(Vec3 base, int r) : b_(engine::round(base)), r_(r), dy_(-r), dx_(-r), dz_(-r), level_(b_.y) {}
    bool done() const { return r_ < 1 || dy_ > r_; }
    // The next cell to fill; nothing when the ball is done or `budget` cells were looked at first.
    std::optional<Vec3> next(const Orvik& o, int& budget) {
        while (!done() && budget > 0) {
            const int dx = dx_, dy = dy_, dz = dz_;
            // Moves on before the cell is judged, so a later call resumes behind a returned cell
            // and none is handed out twice.
            advance();
            --budget;
            // Cells outside the ball cost budget too: radius 2 means 125 looks, of which (1, 1, 1)
            // with 3 passes and (2, 1, 0) with 5 against 4 does not.
            if (dx * dx + dy * dy + dz * dz > r_ * r_) continue;
            const Vec3 p = b_ + Vec3(dx, dy, dz);
            if (!replaceable_at(o, p)) continue;
            if (p.y == level_ && opening(dx, dy, dz)) continue;
            // The first cell filled in a higher layer skips the opening test. In the layer above
            // the base it raises the step from 1 to 2, so the openings there lie 2 and 3 cells
            // from the centre on the two axis lines.
            if (p.y > level_) {
                level_ = p.y;
                ++s_;
            }
            return p;
        }
        return std::nullopt;
    }

private:
    void advance() {
        if (++dz_ <= r_) return;
        dz_ = -r_;
        if (++dx_ <= r_) return;
        dx_ = -r_;
        ++dy_;
    }
    bool opening(int dx, int dy, int dz) const {
        if (dy == 0 && (dx == 0 || dz == 0)) return true;
        if (dz == 0 && (std::abs(dx) == s_ || std::abs(dx) == s_ + 1)) return true;
        return dx == 0 && (std::abs(dz) == s_ || std::abs(dz) == s_ + 1);
    }

    Vec3 b_;
    int r_, dy_, dx_, dz_;
    double level_;
    int s_ = 1;
};

}  // namespace

// State of one running fill, shared by its scheduled calls: each call's closure holds the pointer,
// so the state lives until the last one ends.
struct OrvikAnts::HillFill {
    HillWalk walk;
    double start;               // game time of the call
    int n = 0;                  // cells handed out so far
    std::optional<Vec3> due;    // the n-th cell, waiting for its time
};

// Walks the whole ball at once against the map as it stands and writes nothing. A running fill can
// give other cells, since it judges each one only when it reaches it.
std::vector<Vec3> OrvikAnts::hill_cells(Vec3 base, int r) const {
    std::vector<Vec3> out;
    HillWalk walk(base, r);
    int budget = std::numeric_limits<int>::max();
    while (std::optional<Vec3> p = walk.next(orvik, budget)) out.push_back(*p);
    return out;
}

// The size comes from the base's metadata, so it must be written there before this call; without
// metadata or with a size below 1 nothing is scheduled.
void OrvikAnts::gen_hill(Vec3 base) {
    const engine::NodeMeta* meta = game.map().find_meta(base);
    const int size = meta ? meta->get_int("size") : 0;
    if (size < 1) return;
    auto fill = std::make_shared<HillFill>(HillFill{HillWalk(base, size), game.game_time(), 0, std::nullopt});
    game.scheduler().after(kFillDelay, [this, fill] { fill_hill(fill); });
}

// The n-th cell is due at start + n * kFillDelay, counted from the call of gen_hill. After a late
// call the loop writes the cells that are due by now in one go, so delays do not add up. Skipped
// cells do not raise n and so cost budget but no time.
void OrvikAnts::fill_hill(const std::shared_ptr<HillFill>& fill) {
    const double now = game.game_time();
    int budget = kHillVisitsPerStep;
    // Stays 0 when the budget runs out, so the walk goes on at the scheduler's next chance instead
    // of holding up this step.
    double wait = 0;
    for (;;) {
        if (!fill->due) {
            fill->due = fill->walk.next(orvik, budget);
            if (!fill->due) {
                if (fill->walk.done()) return;
                break;  // looked at enough for this step
            }
            ++fill->n;
        }
        const double at = fill->start + fill->n * kFillDelay;
        // The margin keeps a cell that is due right now from being put off by rounding. A cell
        // that has to wait stays in `due`, because the walk has already moved past it.
        if (at > now + 1e-9) {
            wait = at - now;
            break;
        }
        // Judged again when written: a node placed since (a chest) would be lost with its items.
        if (replaceable_at(orvik, *fill->due)) game.map().set_node(*fill->due, engine::Node{kAntHill});
        fill->due.reset();
    }
    game.scheduler().after(wait, [this, fill] { fill_hill(fill); });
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
    // The team is named after the place of spawning, not the base: an ant spawned at (12, 5, -30)
    // over ground at y = 2 founds its base at y = 3 with the team "12_5_-30".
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

// The base's record replaces the ant's copy, which may be out of date. Without a base the copy is
// left alone, because deliver needs it to rebuild one.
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
    // Needs an ant with antdig set, which on_step checks. The walk is copied and cleared first, so
    // each way out ends it; a plain walk has no position and stops there.
    AntFields& f = *fields(ant);
    const DigWalk walk = *f.antdig;
    f.antdig.reset();
    ant.arrived.clear();
    if (!walk.pos) return false;
    const Vec3 at = *walk.pos;
    // Looked at again: a chest set there meanwhile would be dug without its callbacks, items lost.
    if (game.map().get_node(at).name != walk.node || !diggable(at, ant.home)) return false;
    const std::optional<orvik::Drop> drop = orvik.digdrop(at);
    if (!drop) return false;
    ObjectRef item = game.objects().add_item(at, engine::ItemStack(drop->name, drop->n));
    ant.fight = item;
    game.map().set_node(at, engine::Node{"air"});
    return false;
}

// Feeds the colony once the ant is home; carry_phase has checked that home is set. With no base
// there, the trip goes into setting up a new one from the ant's copy and nothing is fed; with no
// site for it the ant itself is struck.
void OrvikAnts::deliver(Bot& ant, AntFields& f) {
    engine::Map& map = game.map();
    const Vec3 home = engine::round(*ant.home);
    if (!is_base(home)) {
        const std::optional<Vec3> site = ground_below(home);
        // A site that is not replaceable counts as none: a chest there would be lost with its items.
        if (!site || !replaceable_at(orvik, *site)) {
            orvik.punchdmg(ant.object, 20);
            return;
        }
        map.set_node(*site, engine::Node{kAntBase});
        ant.home = *site;
        if (engine::NodeMeta* meta = map.get_meta(*site)) {
            meta->set_string("color", f.antcolor);
            meta->set_int("count", f.antcount);
            meta->set_int("size", f.antsize);
            // Kept: with an empty team the colony's ants would kill its own hatchlings as strangers.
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
        // Whatever is within 2 nodes and has another team or none is punched and counts one unit,
        // not just the ant's own cargo; entities of the colony's team are skipped.
        if (const engine::Entity* e = obj.entity(); e && e->field("team").as_string() == ant.team) continue;
        orvik.punch_by(ant.object, obj, 10);
        ++count;
        ++s;
    }
    // The punches may have removed the ant or changed the base, so both are checked and the
    // metadata is fetched afresh before writing.
    if (!ant.object.valid() || !is_base(home)) return;
    engine::NodeMeta* meta = map.get_meta(home);
    if (!meta) return;
    meta->set_int("count", count);
    int size = meta->get_int("size");
    // Growth uses up all units: any beyond kUnitsPerGrowth are dropped with the reset. The new
    // size has to be stored before gen_hill, which reads it from the metadata.
    if (s >= kUnitsPerGrowth) {
        ++size;
        // Written back: a count left above 9 would grow the hill again at every delivery.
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
    // The delivery may have removed the ant, and f with it, so neither is touched after that. The
    // carrier then ends itself, as act finds no ant.
    if (!ant.object.valid()) return true;
    ant.done.clear();
    ant.arrived.clear();
    // A cargo not fed would hang on its carrier above the ant for the rest of the ant's life.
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
    // Hand-off to Carrier::on_activate, which runs inside add_entity; cleared afterwards so that
    // no other carrier can take it over.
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
    // The node's name is kept so that dig_walk can tell whether the node was replaced during the
    // walk.
    f.antdig = DigWalk{*node, game.map().get_node(*node).name};
    ant.done.clear();
    return true;
}

// The order matters: a walk under way (dig, then carry) comes before a target in reach, and that
// before new work, so an ant does not drop a started trip for something nearby.
bool OrvikAnts::on_step(Bot& ant, double) {
    AntFields* f = fields(ant);
    if (!f) return false;
    const std::optional<Vec3> here = ant.object.get_pos();
    if (!here) return true;

    // The framework's node handler digs ant bases for every bot: an ant would wreck its own colony.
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

    // Carrying home.
    if (f->carry.id() != 0 && (!ant.path.empty() || ant.arrived == kWalk)) return carry_phase(ant, *f);

    // A target in reach.
    const ObjectRef target = ant.fight;
    const std::optional<Vec3> target_pos = target.get_pos();
    if (target_pos && !target.get_attach() && engine::distance(*here, *target_pos) <= ant.arm + 2) {
        const double hp = Orvik::gethp(target);
        // Strong targets are beaten down first: at 8 health the ant punches, at 6 it carries the
        // target off alive, at 0 it does neither.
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
    // With a count of 3, two living ants let one hatch and three do not. With none alive one
    // hatches even at a count of 0, so a colony can recover.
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
    // A missing team or colour leaves the field as it was, while a missing count or size becomes
    // 0.
    if (Value v = record.get("team"); !v.is_nil()) bot.team = v.as_string();
    if (Value v = record.get("antcolor"); !v.is_nil()) f.antcolor = loaded_colour(v);
    f.antcount = Orvik::whole_of(record.get("antcount")).value_or(0);
    f.antsize = Orvik::whole_of(record.get("antsize")).value_or(0);
}

// --- the carrier -------------------------------------------------------------------------------

void Carrier::on_activate(const std::string&, double) {
    // A carrier without a cargo handle, such as one activated outside take_target, removes itself.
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
    // The carrier ends when its ant is gone or dead, or when the cargo has come loose or hangs on
    // something else, as after the detaching in deliver.
    if (!at || Orvik::gethp(ant) <= 0 || !held || held->parent != object) {
        ants_.orvik.punchdmg(object, 20);
        return;
    }
    const std::optional<Vec3> own = object.get_pos();
    if (!own) return;
    // Steers to a point half a node above the ant, faster the farther it is: an ant at y = 10 and
    // the carrier at y = 8.5 give (10 + 0.5 - 8.5) * 4 = 8 nodes a second upwards.
    object.set_velocity((*at + Vec3(0, 0.5, 0) - *own) * 4);
}

Value Carrier::field(std::string_view name) const {
    if (name == "time") return time;
    if (name == "type") return type;
    return {};
}

}  // namespace orvik_ants
