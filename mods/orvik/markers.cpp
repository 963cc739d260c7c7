// Path markers: sprites that show planned cells while the status display is on, and go by
// themselves after a few seconds.
#include <array>
#include <memory>

#include "engine/entity.hpp"
#include "engine/objects.hpp"
#include "mods/orvik/files.hpp"

namespace orvik {

namespace {

// One row feeds both the registration in load_markers and the lookup in showpath, so the entity
// name used to spawn a marker is the one it was registered under.
struct MarkerKind {
    const char* name;
    double size;
    const char* texture;
};
// The row order is the public kind number: kind 1 is the first row, so reordering rows changes
// what callers of showpath see.
constexpr std::array<MarkerKind, 3> kMarkers{{
    {"orvik:path1", 0.2, "bubble.png^[colorize:#0000ffff"},
    {"orvik:path2", 0.2, "bubble.png^[colorize:#ffff00ff"},
    {"orvik:path3", 0.5, "bubble.png^[colorize:#00ff00ff"},
}};

class Marker : public engine::Entity {
public:
    double timer = 0, timer2 = 0;
    std::string type;

    // Its life grows by one step's time each 0.1 s gathered, so it lasts longer than 2 s
    // when steps are short.
    void on_step(double dtime, const engine::MoveResult&) override {
        timer += dtime;
        if (timer < 0.1) return;
        timer = 0;
        // With steps of 0.05 s every second step gets here and adds 0.05, so passing 2 takes about
        // 4 s; with steps of 0.1 s it takes about 2 s.
        timer2 += dtime;
        if (timer2 > 2) object.remove();
    }
    engine::Value field(std::string_view n) const override {
        if (n == "timer") return timer;
        if (n == "timer2") return timer2;
        if (n == "type") return type;
        return {};
    }
};

// Turns the 1-based kind into a row: 3 gives index 2, while 0, 4 or a negative number gives null,
// which both showpath overloads test before using the row.
const MarkerKind* marker_kind(int kind) {
    return kind >= 1 && kind <= int(kMarkers.size()) ? &kMarkers[size_t(kind - 1)] : nullptr;
}

}  // namespace

void Orvik::showpath(const std::optional<engine::Vec3>& pos, int kind) {
    const MarkerKind* k = marker_kind(kind);
    if (!status || !pos || !k) return;
    game.objects().add_entity(*pos, k->name);
}

void Orvik::showpath(const std::vector<engine::Vec3>& list, int kind) {
    const MarkerKind* k = marker_kind(kind);
    if (!status || !k) return;
    // Each point gets its own marker, repeated points included; an empty list adds nothing.
    for (const engine::Vec3& p : list) game.objects().add_entity(p, k->name);
}

void load_markers(engine::Game& game, Orvik&) {
    for (const MarkerKind& k : kMarkers) {
        // Built anew for each row, since it is moved into the registry at the end of the pass and
        // p refers into it.
        engine::EntityKind e;
        engine::ObjectProperties& p = e.initial_properties;
        p.hp_max = 1;
        p.physical = false;
        p.weight = 0;
        p.collisionbox = {-0.1, -0.1, -0.1, 0.1, 0.1, 0.1};
        p.visual = "sprite";
        p.visual_size = {k.size, k.size, k.size};
        p.textures = {k.texture};
        p.spritediv = {1, 1};
        p.initial_sprite_basepos = {0, 0};
        p.is_visible = true;
        p.makes_footstep_sound = false;
        p.automatic_rotate = 0;
        e.make = [] { return std::make_unique<Marker>(); };
        game.objects().register_entity(k.name, std::move(e));
    }
}

}  // namespace orvik
