// The framework's beds and chair. Bots set them into houses without a placer, so for a while after
// they appear they turn themselves towards free space; a player's own placing is kept when it
// makes sense. Players lie in the beds through the bed package and sit on the chair.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace orvik {

using engine::Vec3;

namespace {

constexpr const char* kChair = "orvik:chair";
constexpr double kTurnInterval = 1;
constexpr int kTurns = 20;
constexpr double kSeatDelay = 0.3;

// Tested in this order; the facing that points a bed's long part (or a chair's front) there.
const Vec3 kSides[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
const int kBedFacing[4] = {1, 3, 0, 2};
const int kChairFacing[4] = {3, 1, 2, 0};

void construct(engine::Game& game, Vec3 pos) {
    game.map().get_timer(pos).start(kTurnInterval);
    if (engine::NodeMeta* meta = game.map().get_meta(pos)) meta->set_int("n", kTurns);
}

// One turn of a bed or the chair; true to run again.
bool turn(Orvik& o, Vec3 pos, bool chair) {
    engine::Map& map = o.game.map();
    engine::NodeMeta* meta = map.get_meta(pos);
    if (!meta) return false;
    if (meta->get_int("placed") == 1) {
        meta->set_int("n", 0);
        return false;
    }
    const int kept = meta->get_int("n");
    meta->set_int("n", kept - 1);
    bool found = false;
    for (int i = 0; i < 4 && !found; ++i) {
        if (!o.def(pos + kSides[i], "buildable_to").truthy()) continue;
        engine::Node node = map.get_node(pos);
        node.param2 = uint8_t(chair ? kChairFacing[i] : kBedFacing[i]);
        map.swap_node(pos, node);
        found = true;
    }
    // A bed with no free side, at any turn while it still turns, goes back to being an item.
    if (!chair && !found) {
        const std::string name = map.get_node(pos).name;
        map.remove_node(pos);
        o.game.objects().add_item(pos, engine::ItemStack(name));
        return false;
    }
    if (kept < 1) {
        meta->set_int("n", 0);
        return false;
    }
    return true;
}

engine::Player* real_player(engine::Game& game, engine::Actor* actor) {
    if (!actor || !actor->is_player()) return nullptr;
    engine::Player* p = game.players().get(actor->get_player_name());
    return p && p->object() == actor->object() ? p : nullptr;
}

void set_motion(engine::Player& p, double v) {
    engine::PhysicsOverride ph = p.get_physics_override();
    ph.speed = ph.jump = ph.gravity = v;
    p.set_physics_override(ph);
}

// Gets a player off a chair: moving again at once, eyes and pose a moment later.
void stand_up(Orvik& o, engine::Player& p) {
    set_motion(p, 1);
    const std::string name = p.name();
    o.chair_sitters.erase(name);
    engine::Game* g = &o.game;
    o.game.scheduler().after(kSeatDelay, [g, name] {
        engine::Player* q = g->players().get(name);
        if (!q) return;
        q->set_eye_offset({}, {});
        default_base::player_attached(*g).erase(name);
        default_base::player_set_animation(*g, *q, "stand", 30);
    });
}

void sit_down(Orvik& o, engine::Player& p, Vec3 chair) {
    set_motion(p, 0);
    const std::string name = p.name();
    o.chair_sitters[name] = chair;
    Orvik* op = &o;
    o.game.scheduler().after(kSeatDelay, [op, name, chair] {
        engine::Player* q = op->game.players().get(name);
        auto seat = op->chair_sitters.find(name);
        // Stood up, blasted off or gone meanwhile.
        if (!q || seat == op->chair_sitters.end() || seat->second != chair) return;
        q->set_eye_offset({0, -7, 2}, {});
        default_base::player_attached(op->game)[name] = true;
        default_base::player_set_animation(op->game, *q, "sit", 30);
    });
}

void chair_click(Orvik& o, Vec3 pos, engine::Actor* clicker) {
    engine::Player* p = real_player(o.game, clicker);
    if (!p) return;
    const Vec3 v = p->get_velocity();
    if (v.x != 0 || v.y != 0 || v.z != 0) return;
    p->set_pos(pos);
    const auto& attached = default_base::player_attached(o.game);
    auto mark = attached.find(p->name());
    if (mark != attached.end() && mark->second)
        stand_up(o, *p);
    else
        sit_down(o, *p, pos);
}

// Seated: a player on this chair (or marked sitting), or a bot sitting or asleep there.
bool seat_taken(Orvik& o, Vec3 pos) {
    const auto& attached = default_base::player_attached(o.game);
    for (engine::ObjectRef obj : o.game.objects().get_objects_inside_radius(pos, 1)) {
        if (const Bot* b = Orvik::is_bot(obj)) {
            if (b->sleeping != 0 || b->controlled != 0) return true;
            continue;
        }
        if (!obj.is_player()) continue;
        const std::string name = obj.get_player_name();
        auto seat = o.chair_sitters.find(name);
        auto mark = attached.find(name);
        if ((seat != o.chair_sitters.end() && seat->second == pos) || (mark != attached.end() && mark->second))
            return true;
    }
    return false;
}

// Seats end when the sitter has left the game or the chair's place.
void check_seats(Orvik& o) {
    for (auto it = o.chair_sitters.begin(); it != o.chair_sitters.end();) {
        const std::string name = it->first;
        const Vec3 chair = it->second;
        ++it;
        engine::Player* p = o.game.players().get(name);
        if (!p) {
            o.chair_sitters.erase(name);
            default_base::player_attached(o.game).erase(name);
        } else if (engine::distance(p->get_pos(), chair) > 1) {
            stand_up(o, *p);
        }
    }
}

void release_near(Orvik& o, Vec3 pos) {
    for (engine::ObjectRef obj : o.game.objects().get_objects_inside_radius(pos, 1))
        if (obj.is_player())
            if (engine::Player* p = o.game.players().get(obj.get_player_name())) stand_up(o, *p);
}

engine::NodeDef furniture(Orvik& o, const std::string& name, const std::string& description, bool chair) {
    engine::NodeDef d;
    d.name = name;
    d.description = description;
    d.drawtype = "nodebox";
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.node_box.type = "fixed";
    engine::Game* g = &o.game;
    Orvik* op = &o;
    d.on_construct = [g](Vec3 pos) { construct(*g, pos); };
    d.on_timer = [op, chair](Vec3 pos, double) { return turn(*op, pos, chair); };
    return d;
}

void fuel(engine::Game& game, const std::string& item, double seconds) {
    engine::CraftRecipe r;
    r.type = "fuel";
    r.items = {item};
    r.burntime = seconds;
    game.crafting().register_craft(r);
}

void register_bed(engine::Game& game, Orvik& o, const std::string& name, const std::string& description,
                  const std::string& top, const std::string& side, const std::string& wool) {
    engine::NodeDef d = furniture(o, name, description, false);
    d.stack_max = 1;
    d.tiles = {top, "default_wood.png", "default_wood.png^" + side};
    d.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 1}};
    d.node_box.fixed = {{-0.5, -0.5, -0.5, 0.5, 0.06, 1.5}};
    engine::Game* g = &game;
    Orvik* op = &o;
    // Placed against a wall, the bed is left to turn away from it; otherwise it stays as set.
    d.after_place_node = [op](Vec3 pos, engine::Actor*, engine::ItemStack&, const engine::PointedThing&) {
        const int p2 = op->game.map().get_node(pos).param2;
        for (int i = 0; i < 4; ++i)
            if (kBedFacing[i] == p2 && op->def(pos + kSides[i], "walkable").truthy()) return false;
        if (engine::NodeMeta* meta = op->game.map().get_meta(pos)) meta->set_int("placed", 1);
        return false;
    };
    d.on_rightclick = [op](Vec3 pos, const engine::Node&, engine::Actor* clicker, engine::ItemStack,
                           const engine::PointedThing*) -> std::optional<engine::ItemStack> {
        if (clicker && op->lay_down) op->lay_down(pos, *clicker);
        return std::nullopt;
    };
    g->registry().register_node(std::move(d));

    engine::CraftRecipe r;
    r.output = name;
    r.recipe = {{wool, wool, wool}, {"group:wood", "group:wood", "group:wood"}};
    game.crafting().register_craft(r);
    fuel(game, name, 10);
}

void register_chair(engine::Game& game, Orvik& o) {
    engine::NodeDef d = furniture(o, kChair, "Chair", true);
    d.tiles = {"default_wood.png"};
    d.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 1}};
    d.node_box.fixed = {
        {-0.3125, -0.5, 0.1875, -0.1875, 0.5, 0.3125},       // back left leg and post
        {0.1875, -0.5, 0.1875, 0.3125, 0.5, 0.3125},         // back right leg and post
        {0.1875, -0.5, -0.3125, 0.3125, -0.0625, -0.1875},   // front right leg
        {-0.3125, -0.5, -0.3125, -0.1875, -0.0625, -0.1875}, // front left leg
        {-0.3125, -0.125, -0.3125, 0.3125, 0, 0.3125},       // seat
        {-0.1875, 0.3125, 0.1875, 0.1875, 0.4375, 0.3125},   // top rail
        {-0.3125, 0.125, 0.1875, 0.3125, 0.1875, 0.3125},    // middle rail
        {0.23, -0.4375, -0.3125, 0.29, -0.375, 0.3125},      // right side stretcher
        {-0.29, -0.4375, -0.3125, -0.23, -0.375, 0.3125},    // left side stretcher
        {-0.29, -0.4375, -0.0315, 0.29, -0.375, 0.031},      // cross stretcher
    };
    engine::NodeBox select;
    select.type = "fixed";
    select.fixed = {{-0.3125, -0.5, -0.3125, 0.3125, 0.5, 0.3125}};
    d.selection_box = select;
    engine::NodeBox collide;
    collide.type = "fixed";
    collide.fixed = {{-0.3125, -0.5, -0.3125, 0.3125, -0.0625, 0.3125}, {-0.3125, -0.5, 0.1875, -0.1875, 0.5, 0.3125}};
    d.collision_box = collide;
    Orvik* op = &o;
    // A player's chair keeps the facing it was placed with.
    d.after_place_node = [op](Vec3 pos, engine::Actor*, engine::ItemStack&, const engine::PointedThing&) {
        if (engine::NodeMeta* meta = op->game.map().get_meta(pos)) meta->set_int("placed", 1);
        return false;
    };
    d.on_rightclick = [op](Vec3 pos, const engine::Node&, engine::Actor* clicker, engine::ItemStack,
                           const engine::PointedThing*) -> std::optional<engine::ItemStack> {
        chair_click(*op, pos, clicker);
        return std::nullopt;
    };
    // Only someone sitting on it holds it: a digger beside it or an item lying there does not.
    d.can_dig = [op](Vec3 pos, engine::Actor*) { return !seat_taken(*op, pos); };
    d.on_blast = [op](Vec3 pos, double) {
        release_near(*op, pos);
        return std::vector<engine::ItemStack>{};
    };
    // A chair that goes any other way lets its sitters move again.
    d.on_destruct = [op](Vec3 pos) {
        std::vector<std::string> seated;
        for (const auto& [name, chair] : op->chair_sitters)
            if (chair == pos) seated.push_back(name);
        for (const std::string& name : seated)
            if (engine::Player* p = op->game.players().get(name)) stand_up(*op, *p);
    };
    game.registry().register_node(std::move(d));

    engine::CraftRecipe r;
    r.output = kChair;
    r.recipe = {{"group:stick", "", ""}, {"group:wood", "", ""}, {"group:stick", "", ""}};
    game.crafting().register_craft(r);
    fuel(game, kChair, 5);
}

}  // namespace

void load_beds(engine::Game& game, Orvik& o) {
    register_bed(game, o, "orvik:bed", "Bed", "orvik_bed.png", "orvik_bed_side.png", "wool:red");
    register_bed(game, o, "orvik:bed_blue", "Blue bed", "orvik_bed_blue.png", "orvik_bed_side_blue.png",
                 "wool:blue");
    register_chair(game, o);
    Orvik* op = &o;
    game.scheduler().register_globalstep([op](double) {
        if (!op->chair_sitters.empty()) check_seats(*op);
    });
}

}  // namespace orvik
