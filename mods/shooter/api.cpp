// The firearm engine: settings and configuration files, the target cache, the hit model of shots
// and rounds, magazine weapons and the admin fire.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include "engine/actor.hpp"
#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/scheduler.hpp"
#include "engine/settings.hpp"
#include "engine/sight.hpp"
#include "engine/value.hpp"
#include "mods/shooter/shooter.hpp"

namespace shooter {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// The result is a view into the caller's text and must not outlive it. The casts are needed
// because isspace is undefined for negative char values. Carriage returns count as space, so files
// with Windows line ends parse the same.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Assigns one literal to the named setting; false when the name is unknown or the kind wrong.
bool assign(Config& c, std::string_view name, const engine::Value& v) {
    struct BoolKey {
        const char* name;
        bool Config::*field;
    };
    // Each table pairs a setting's name with a pointer to its Config member, so a new switch or
    // number needs just a row here besides its field. A known name with the wrong kind of value
    // returns false at once and leaves the field as it was.
    static const BoolKey bools[] = {
        {"SHOOTER_ADMIN_WEAPONS", &Config::SHOOTER_ADMIN_WEAPONS},
        {"SHOOTER_ENABLE_BLASTING", &Config::SHOOTER_ENABLE_BLASTING},
        {"SHOOTER_ENABLE_CROSSBOW", &Config::SHOOTER_ENABLE_CROSSBOW},
        {"SHOOTER_ENABLE_GUNS", &Config::SHOOTER_ENABLE_GUNS},
        {"SHOOTER_ENABLE_FLARES", &Config::SHOOTER_ENABLE_FLARES},
        {"SHOOTER_ENABLE_HOOK", &Config::SHOOTER_ENABLE_HOOK},
        {"SHOOTER_ENABLE_GRENADES", &Config::SHOOTER_ENABLE_GRENADES},
        {"SHOOTER_ENABLE_ROCKETS", &Config::SHOOTER_ENABLE_ROCKETS},
        {"SHOOTER_ENABLE_TURRETS", &Config::SHOOTER_ENABLE_TURRETS},
        {"SHOOTER_ENABLE_CRAFTING", &Config::SHOOTER_ENABLE_CRAFTING},
        {"SHOOTER_ENABLE_PARTICLE_FX", &Config::SHOOTER_ENABLE_PARTICLE_FX},
        {"SHOOTER_ENABLE_PROTECTION", &Config::SHOOTER_ENABLE_PROTECTION},
        {"SHOOTER_ALLOW_NODES", &Config::SHOOTER_ALLOW_NODES},
        {"SHOOTER_ALLOW_ENTITIES", &Config::SHOOTER_ALLOW_ENTITIES},
        {"SHOOTER_ALLOW_PLAYERS", &Config::SHOOTER_ALLOW_PLAYERS},
    };
    for (const BoolKey& k : bools)
        if (name == k.name) {
            if (!v.is_bool()) return false;
            c.*k.field = v.as_bool();
            return true;
        }
    struct NumberKey {
        const char* name;
        double Config::*field;
    };
    static const NumberKey numbers[] = {
        {"SHOOTER_OBJECT_RELOAD_TIME", &Config::SHOOTER_OBJECT_RELOAD_TIME},
        {"SHOOTER_OBJECT_UPDATE_TIME", &Config::SHOOTER_OBJECT_UPDATE_TIME},
        {"SHOOTER_ROUNDS_UPDATE_TIME", &Config::SHOOTER_ROUNDS_UPDATE_TIME},
    };
    for (const NumberKey& k : numbers)
        if (name == k.name) {
            std::optional<double> d = v.number();
            // Infinite and NaN values are refused because these numbers are compared with elapsed
            // time: with a NaN interval the comparison in round_step would never be true and
            // rounds would stop moving.
            if (!d || !std::isfinite(*d)) return false;
            c.*k.field = *d;
            return true;
        }
    if (name == "SHOOTER_EXPLOSION_TEXTURE") {
        if (!v.is_string()) return false;
        c.SHOOTER_EXPLOSION_TEXTURE = v.as_string();
        return true;
    }
    if (name == "SHOOTER_PLAYER_OFFSET" || name == "SHOOTER_ENTITY_OFFSET") {
        std::optional<Vec3> p = v.is_table() ? v.as_vec() : std::nullopt;
        if (!p || !finite(*p)) return false;
        (name == "SHOOTER_PLAYER_OFFSET" ? c.SHOOTER_PLAYER_OFFSET : c.SHOOTER_ENTITY_OFFSET) = *p;
        return true;
    }
    if (name == "SHOOTER_ENTITIES") {
        const engine::Table* t = v.table();
        if (!t) return false;
        std::vector<std::string> names;
        const size_t n = t->array_length();
        // Accepts a pure list only. {"a", "b"} has array length 2 and size 2 and passes; {"a", x =
        // "b"} has length 1 but size 2 and is refused. Names are collected aside, so a bad item
        // leaves the old list untouched.
        if (n != t->size()) return false;
        for (size_t i = 1; i <= n; ++i) {
            engine::Value item = t->get(engine::Value(double(i)));
            if (!item.is_string()) return false;
            names.push_back(item.as_string());
        }
        c.SHOOTER_ENTITIES = std::move(names);
        return true;
    }
    return false;
}

}  // namespace

// Overwrites just these three settings. The order against parse matters, since whichever runs
// later wins.
void Config::apply_singleplayer() {
    SHOOTER_ENABLE_BLASTING = true;
    SHOOTER_ALLOW_ENTITIES = true;
    SHOOTER_ALLOW_PLAYERS = false;
}

// Works through the text line by line and returns how many settings were assigned. A bad line is
// logged with its source and number and then skipped, so the lines around it still count. Fields
// that no line names keep their values.
int Config::parse(engine::Game& game, std::string_view text, const std::string& source) {
    int taken = 0, lineno = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        // Without a further newline nl is npos, and substr then takes all that is left, so a last
        // line with no line end is still read.
        std::string_view line = trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineno;
        if (line.empty() || line.starts_with("--") || line.starts_with("#")) continue;
        auto skip = [&](const std::string& why) {
            game.log().warning(kPackage, source + ":" + std::to_string(lineno) + ": " + why + "; line skipped");
        };
        // Splits at the first equals sign, so later ones belong to the value. "SHOOTER_ALLOW_NODES
        // = false" gives that name and the literal false, which is deserialized as "return false".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            skip("not an assignment");
            continue;
        }
        const std::string_view name = trim(line.substr(0, eq));
        const std::string_view literal = trim(line.substr(eq + 1));
        std::string error;
        // The parser reads literals only, so nothing in the file is ever run.
        std::optional<engine::Value> v = engine::deserialize("return " + std::string(literal), &error);
        if (!v) {
            skip("not a literal value (" + error + ")");
            continue;
        }
        if (!assign(*this, name, *v)) {
            skip("unknown setting or wrong kind of value for \"" + std::string(name) + "\"");
            continue;
        }
        ++taken;
    }
    return taken;
}

// clock gives wall-clock seconds. It is separate from the member time, which round_step adds up
// from step lengths and sets back to zero now and then.
Shooter::Shooter(engine::Game& g) : game(g) {
    SHOOTER_ARROW_TOOL_CAPS.damage_groups = {{"fleshy", 2}};
    clock = [] { return int64_t(std::time(nullptr)); };
}

// The setting is read afresh on each call, so a change takes effect at once. Case and outer spaces
// do not matter; an unset or any other value means false.
bool Shooter::creative() const {
    std::optional<std::string> v = game.settings().get("creative_mode");
    if (!v) return false;
    std::string s(trim(*v));
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return s == "true" || s == "1" || s == "yes";
}

// The sound is tied to the object. With no valid object the method returns without playing, so
// that no sound goes out with neither an object nor a position.
void Shooter::play(const std::string& sound, ObjectRef at, double gain) {
    if (sound.empty()) return;
    engine::SoundParams params;
    if (at.valid())
        params.object = at.id();
    else
        return;
    params.gain = gain;
    game.effects().sound_play({sound}, params);
}

void Shooter::play_at(const std::string& sound, Vec3 pos, double gain) {
    if (sound.empty()) return;
    engine::SoundParams params;
    params.pos = pos;
    params.gain = gain;
    game.effects().sound_play({sound}, params);
}

// Stores the definition under its name and registers a tool whose wear serves as the magazine
// gauge. Fewer than one round is refused first, because the wear per use is found by dividing by
// rounds.
void Shooter::register_weapon(const std::string& name, WeaponDef def) {
    if (def.rounds < 1) {
        game.log().warning(kPackage, "weapon " + name + " refused: a magazine needs at least one round");
        return;
    }
    const int shots_per_use = std::max(1, def.shots);
    // w is the wear one use adds and limit the wear at which the tool stops firing and looks for
    // ammunition. With 30 rounds, w is 65534 / 30 rounded up, 2185, and limit is 29 * 2185 =
    // 63365.
    const int w = int(std::ceil(65534.0 / def.rounds));
    const int limit = (def.rounds - 1) * w;
    engine::ItemDef tool;
    tool.type = engine::ItemType::Tool;
    tool.name = name;
    tool.description = def.description;
    tool.inventory_image = def.inventory_image;
    // def is moved from here, so everything the tool needs from it has to be read above this line.
    registered_weapons[name] = std::move(def);
    tool.on_use = [this, name, shots_per_use, w, limit](engine::ItemStack stack, engine::Actor* user,
                                                        const engine::PointedThing& pointed)
        -> std::optional<engine::ItemStack> {
        if (!user) return std::nullopt;
        // The weapon is looked up again on each use, so a changed spec takes effect at once, while
        // shots_per_use, w and limit stay as they were at registration.
        auto it = registered_weapons.find(name);
        if (it == registered_weapons.end()) return std::nullopt;
        if (stack.wear < limit) {
            ShotSpec spec = it->second.spec;
            spec.name = user->get_player_name();
            if (shots_per_use > 1) {
                // Each deferred shot belongs to the player who scheduled it.
                const double interval = spec.tool_caps.full_punch_interval;
                for (int i = 0; i <= shots_per_use; ++i)
                    game.scheduler().after(i * interval, [this, spec, pointed] {
                        // The player is fetched by name when the shot is due, since someone who
                        // scheduled it may have left by then and a kept pointer would dangle.
                        // Direction and position are those of that moment, but pointed is still
                        // the one from the click.
                        if (engine::Player* p = game.players().get(spec.name)) fire_weapon(*p, pointed, spec);
                    });
            } else {
                fire_weapon(*user, pointed, spec);
            }
            // Capped: a magazine whose wear per shot overshoots 65535 stays an empty gun instead of
            // breaking.
            stack.wear = std::min(engine::kMaxWear, stack.wear + w);
            return stack;
        }
        // The magazine is empty. One unit of ammunition from the main list buys a new stack of the
        // same weapon, and this use fires nothing. Without ammunition, or without an inventory,
        // there is only the click.
        engine::Inventory* inv = user->get_inventory();
        if (inv && inv->contains_item("main", engine::ItemStack(kAmmo))) {
            play("shooter_reload", user->object());
            inv->remove_item("main", engine::ItemStack(kAmmo));
            return engine::ItemStack(name, 1, 1);
        }
        play("shooter_click", user->object());
        return stack;
    };
    game.registry().register_tool(std::move(tool));
}

// Carries out one shot: a pointed node or object is struck at once, anything else sends out a
// round that round_step moves on. The shooter's name keys the cooldown, so it is shared by all
// weapons of that player.
void Shooter::fire_weapon(engine::Actor& user, const engine::PointedThing& pointed, ShotSpec spec) {
    const std::string name = user.get_player_name();
    auto cd = shots.find(name);
    // An entry without a value means no waiting, which admin_step uses to fire on every step. With
    // an interval of 0.5, a shot at time 10 blocks further ones until 10.5.
    if (cd != shots.end() && cd->second && time < *cd->second) return;
    shots[name] = time + spec.tool_caps.full_punch_interval;
    const ObjectRef me = user.object();
    play(spec.sound, me);
    if (!me.valid()) return;
    const Vec3 v = user.get_look_dir();
    const Vec3 p = user.get_pos();
    // Bad vectors must be stopped here, because they would be copied into the round and spoil
    // every later distance and intersection test.
    if (!finite(v) || !finite(p) || engine::length(v) == 0) return;
    engine::ParticleDef muzzle;
    muzzle.pos = p + Vec3(0, 1.6, 0);
    muzzle.velocity = v * 30;
    muzzle.expirationtime = 0.5;
    muzzle.size = 0.25;
    muzzle.texture = spec.particle;
    game.effects().add_particle(muzzle);
    // With node hits switched off, a pointed node falls through to the last branch and a round is
    // launched. A pointed object that is not a valid target ends the shot without a round.
    if (pointed.is_node() && config.SHOOTER_ALLOW_NODES) {
        punch_node(pointed.under, spec);
    } else if (pointed.is_object()) {
        if (is_valid_object(pointed.ref)) {
            pointed.ref.punch(me, spec.tool_caps.full_punch_interval, spec.tool_caps, v);
            if (std::optional<Vec3> op = pointed.ref.get_pos())
                spawn_particles(p + v * engine::distance(p, *op) + Vec3(0, 1.75, 0));
        }
    } else {
        // Brings the target cache up to date before the new round is tested against it.
        update_objects();
        rounds.push_back(Round{name, p + Vec3(0, 1.75, 0), v, 0, std::move(spec)});
    }
}

// Puts the ray into the plane's equation and solves for t. From (0,1,0) along (1,0,0) to a plane
// through (4,1,0) with normal (-1,0,-1), a is 4, b is -1 and t is 4, giving (4,1,0). A ray
// parallel to the plane has b = 0 and no result. Only the box's maxima are used, as half extents
// around the centre.
std::optional<Vec3> Shooter::get_intersect_pos(const Ray& ray, const Plane& plane,
                                               const engine::Box& box) const {
    const double a = engine::dot(ray.pos - plane.pos, plane.normal);
    const double b = engine::dot(ray.dir, plane.normal);
    if (b == 0) return std::nullopt;
    const double t = -a / b;
    const Vec3 q = ray.pos + ray.dir * t;
    const Vec3 c = plane.pos;
    if (std::abs(q.x - c.x) < box.maxx && std::abs(q.y - c.y) < box.maxy && std::abs(q.z - c.z) < box.maxz) return q;
    return std::nullopt;
}

// Tests the stretch of one step ahead and returns true when the round is spent. The nearest target
// whose box is crossed wins, and the shooter is left out by name.
bool Shooter::process_round(Round& round) {
    const Vec3 p = round.pos, v = round.ray;
    const ShotSpec& spec = round.def;
    double best = 10000;
    const Target* hit = nullptr;
    Vec3 q;
    for (const Target& t : objects) {
        if (t.name == round.name) continue;
        const Vec3 c = t.pos + t.offset;
        const double d = engine::distance(p, c);
        if (d < spec.step && d < best) {
            if (std::optional<Vec3> at = get_intersect_pos({p, v}, {c, {-1, 0, -1}}, t.collisionbox)) {
                hit = &t;
                q = *at;
                best = d;
            }
        }
    }
    if (hit) {
        Vec3 blocking;
        // A target counts only if no node stands between. A blocked shot strikes the blocking node
        // when node hits are allowed; otherwise the round flies on.
        if (engine::line_of_sight(game, p, q, &blocking)) {
            const ObjectRef shooter = game.players().get_player_by_name(round.name);
            // If the shooter is no longer there the punch is dropped, but the round is still used
            // up.
            if (shooter.valid()) {
                const ObjectRef target = hit->object;
                target.punch(shooter, spec.tool_caps.full_punch_interval, spec.tool_caps, v);
                spawn_particles(q);
            }
            return true;
        }
        if (config.SHOOTER_ALLOW_NODES) {
            punch_node(blocking, spec);
            return true;
        }
        return false;
    }
    if (config.SHOOTER_ALLOW_NODES) {
        Vec3 blocking;
        if (!engine::line_of_sight(game, p, p + v * spec.step, &blocking)) {
            punch_node(blocking, spec);
            return true;
        }
    }
    return false;
}

// Advances the engine's own clock, then moves the rounds whenever the update interval has passed.
// Rounds go a fixed step per visit, not per second, so changing that interval changes their speed.
void Shooter::round_step(double dtime) {
    time += dtime;
    if (time - rounds_time > config.SHOOTER_ROUNDS_UPDATE_TIME) {
        // Rounds fired by what a test sets off (a punch callback) join after this visit.
        std::vector<Round> visiting = std::move(rounds);
        rounds.clear();
        std::vector<Round> kept;
        kept.reserve(visiting.size());
        for (Round& r : visiting) {
            // The hit test runs before the range check, so a round past its range is still tested
            // once before it is dropped.
            if (process_round(r) || r.dist > r.def.range) continue;
            r.pos = r.pos + r.ray * r.def.step;
            r.dist += r.def.step;
            kept.push_back(std::move(r));
        }
        for (Round& r : rounds) kept.push_back(std::move(r));
        rounds = std::move(kept);
        rounds_time = time;
    }
    // Setting the clock back must reset everything measured against it. A cooldown kept from
    // before would block its player until time had climbed all the way up again.
    if (time > 100000) {
        shots.clear();
        time = 0;
        rounds_time = 0;
        reload_time = 0;
        update_time = 0;
    }
}

// Removes the node if it reaches the least rating for at least one of the spec's groups; the first
// match ends the search. Unknown nodes are left alone, as are protected ones when protection is
// on. The particles take the node's first tile, or the default texture if it has none.
void Shooter::punch_node(Vec3 pos, const ShotSpec& spec) {
    const engine::Node node = game.map().get_node(pos);
    const engine::NodeDef* def = game.registry().node(node.name);
    if (!def) return;
    if (config.SHOOTER_ENABLE_PROTECTION && game.protection().is_protected(pos, spec.name)) return;
    for (const auto& [group, least] : spec.groups) {
        if (def->group(group) >= least) {
            std::optional<std::string> tile;
            if (!def->tiles.empty()) tile = def->tiles.front();
            game.map().remove_node(pos);
            play_node_sound(node.name, pos);
            spawn_particles(pos, tile);
            return;
        }
    }
}

void Shooter::play_node_sound(const std::string& node, Vec3 pos) {
    const engine::NodeDef* def = game.registry().node(node);
    if (!def || def->sounds.dug.name.empty()) return;
    engine::SoundParams params;
    params.pos = pos;
    game.effects().sound_play(def->sounds.dug, params);
}

void Shooter::spawn_particles(Vec3 pos, std::optional<std::string> texture) {
    if (!config.SHOOTER_ENABLE_PARTICLE_FX) return;
    engine::ParticleSpawnerDef s;
    s.amount = 15;
    s.time = 0.3;
    s.minpos = pos - Vec3(0.1, 0.1, 0.1);
    s.maxpos = pos + Vec3(0.1, 0.1, 0.1);
    s.minvel = {-1, 1, -1};
    s.maxvel = {1, 2, 1};
    s.minacc = {-2, -2, -2};
    // Both vertical limits are -2, so every particle falls alike while the sideways pull varies.
    s.maxacc = {2, -2, 2};
    s.minexptime = 0.1;
    s.maxexptime = 0.75;
    s.minsize = 1;
    s.maxsize = 2;
    s.texture = texture ? *texture : config.SHOOTER_EXPLOSION_TEXTURE;
    game.effects().add_particlespawner(s);
}

// Players depend on their switch alone; other objects need both the entity switch and a name in
// allowed_entities.
bool Shooter::is_valid_object(const ObjectRef& object) const {
    if (!object.valid()) return false;
    if (object.is_player()) return config.SHOOTER_ALLOW_PLAYERS;
    if (!config.SHOOTER_ALLOW_ENTITIES) return false;
    const std::string name = object.get_entity_name();
    return std::find(allowed_entities.begin(), allowed_entities.end(), name) != allowed_entities.end();
}

// Rebuilds the target cache from scratch, leaving out anything with no state or no health left.
// Both timers are reset because fresh positions come with the list.
void Shooter::load_objects() {
    std::vector<Target> list;
    if (config.SHOOTER_ALLOW_PLAYERS)
        for (const ObjectRef& o : game.players().connected()) {
            std::optional<engine::ObjectState> st = o.state();
            const std::string name = o.get_player_name();
            if (!st || name.empty() || st->hp <= 0) continue;
            list.push_back(Target{name, o, st->pos, kPlayerBox, config.SHOOTER_PLAYER_OFFSET});
        }
    if (config.SHOOTER_ALLOW_ENTITIES)
        for (const ObjectRef& o : game.objects().entities()) {
            const std::string name = o.get_entity_name();
            if (std::find(allowed_entities.begin(), allowed_entities.end(), name) == allowed_entities.end()) continue;
            std::optional<engine::ObjectState> st = o.state();
            if (!st || st->hp <= 0) continue;
            const engine::EntityKind* kind = game.objects().entity_kind(name);
            // An entity of unknown kind gets an empty box, which no ray can hit since
            // get_intersect_pos compares strictly.
            const engine::Box box = kind ? kind->initial_properties.collisionbox : engine::Box{0, 0, 0, 0, 0, 0};
            list.push_back(Target{name, o, st->pos, box, config.SHOOTER_ENTITY_OFFSET});
        }
    reload_time = time;
    update_time = time;
    objects = std::move(list);
}

// Chooses between a full reload, which finds new targets, and a cheaper refresh, which only drops
// vanished objects and moves the rest. Between the two intervals the cached positions are used as
// they are.
void Shooter::update_objects() {
    if (time - reload_time > config.SHOOTER_OBJECT_RELOAD_TIME) {
        load_objects();
    } else if (time - update_time > config.SHOOTER_OBJECT_UPDATE_TIME) {
        std::erase_if(objects, [](const Target& t) { return !t.object.valid(); });
        for (Target& t : objects)
            if (std::optional<Vec3> p = t.object.get_pos()) t.pos = *p;
        update_time = time;
    }
}

// While nobody fires, players are checked only once every 2 seconds of step time. As soon as one
// shoots, admin_firing makes the next call check again at once, so fire goes on each step until
// the dig key is released. The wielded weapon gains no wear here.
void Shooter::admin_step(double dtime) {
    if (!admin_firing) {
        admin_timer += dtime;
        if (admin_timer < 2) return;
    }
    admin_timer = 0;
    admin_firing = false;
    for (engine::Player* p : game.players().players()) {
        if (!p->get_player_control().dig) continue;
        if (!game.players().has_priv(p->name(), "server")) continue;
        auto it = registered_weapons.find(p->get_wielded_item().name);
        if (it == registered_weapons.end()) continue;
        shots[p->name()] = std::nullopt;
        ShotSpec spec = it->second.spec;
        spec.name = p->name();
        fire_weapon(*p, engine::PointedThing::nothing(), std::move(spec));
        admin_firing = true;
    }
}

// The overlay is laid under and over the wool, so the wool shows only where the overlay is
// transparent; makealpha then clears the key colour.
std::string Shooter::get_texture(const std::string& overlay, const std::string& color) {
    const std::string o = "shooter_" + overlay + ".png";
    return o + "^wool_" + color + ".png^" + o + "^[makealpha:255,126,126";
}

// Gives the point offset short of p2's distance along dir, which should have length 1: from the
// origin to (0,0,10) along (0,0,1) with offset 1 it is (0,0,9).
Vec3 Shooter::get_target_pos(Vec3 p1, Vec3 p2, Vec3 dir, double offset) {
    return p1 + dir * (engine::distance(p1, p2) - offset);
}

// A level direction gives frame 90. Straight up comes to 0 and is raised to 1, and straight down
// gives 180, so the clamp keeps the result within the frames.
int Shooter::arrow_frame(Vec3 dir) {
    const int frame = 90 - int(std::floor(std::atan(dir.y) * 360 / M_PI));
    return std::clamp(frame, 1, 180);
}

// Spawns the entity 1.5 above the user's position and sends it along the look direction. The
// sideways acceleration works against the flight like drag, while gravity acts alone on the
// vertical. An empty reference means that nothing was launched, so callers have to check the
// result.
ObjectRef Shooter::launch(engine::Actor& user, const std::string& entity, double speed, double gravity) {
    const ObjectRef me = user.object();
    if (!me.valid()) return {};
    const Vec3 pos = user.get_pos();
    const Vec3 d = user.get_look_dir();
    if (!finite(pos) || !finite(d)) return {};
    const ObjectRef obj = game.objects().add_entity(pos + Vec3(0, 1.5, 0), entity);
    Launched* l = obj.entity_as<Launched>();
    if (!l) return {};
    obj.set_velocity(d * speed);
    obj.set_acceleration({-3 * d.x, -gravity, -3 * d.z});
    obj.set_yaw(user.get_look_yaw() + M_PI);
    l->player = me;
    return obj;
}

// An entity activated with kExpired as its saved data removes itself at once; any other data is
// ignored.
void Launched::on_activate(const std::string& staticdata, double) {
    if (staticdata == kExpired) object.remove();
}

}  // namespace shooter
