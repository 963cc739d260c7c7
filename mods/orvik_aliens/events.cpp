// The event nodes: the alien group spawner, the asteroid strike and the falling UFO.
#include <string>

#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/schematic.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_aliens/orvik_aliens.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"

namespace orvik_aliens {

using engine::Vec3;

namespace {

bool buildable(engine::Game& game, Vec3 pos) {
    const engine::NodeDef* def = game.registry().node(game.map().get_node(pos).name);
    return def && def->buildable_to;
}

// One trail step of a strike: fire at the cell and at two cells beside it; the first cell that
// filled up since the strike began blocks the rest of the trail (the impact still comes).
void trail(OrvikAliens& t, Vec3 p, int id) {
    engine::Game& game = t.game;
    auto it = t.atra.find(id);
    if (it == t.atra.end() || it->second == 1) return;
    if (!buildable(game, p)) it->second = 1;
    // Only over buildable-to cells: a node set there meanwhile (a chest) would be lost with its items.
    if (buildable(game, p)) game.map().set_node(p, engine::Node{orvik_nitroglycerine::kFire2});
    for (int k = 0; k < 2; ++k) {
        const Vec3 q = p + Vec3(t.random(-1, 1), 0, t.random(-1, 1));
        if (buildable(game, q)) game.map().set_node(q, engine::Node{orvik_nitroglycerine::kFire2});
    }
}

void impact(OrvikAliens& t, Vec3 p, int id) {
    engine::Game& game = t.game;
    t.atra.erase(id);
    if (orvik_nitroglycerine::OrvikNitroglycerine* blast = t.blast()) {
        orvik_nitroglycerine::BlastOptions opts;
        opts.radius = 5;
        opts.set = "air";
        opts.drops = 0;
        opts.place = {orvik_nitroglycerine::kFire, "air", "air", "air", "air"};
        blast->explode(p, opts);
    }
    game.map().set_node(p, engine::Node{kAlienSpawner});
    engine::SoundParams sp;
    sp.pos = p;
    sp.gain = 0.5;
    sp.max_hear_distance = 150;
    game.effects().sound_play({kNukeSound}, sp);
}

}  // namespace

void OrvikAliens::event(Vec3 pos, const std::string& name) {
    game.map().set_node(pos, engine::Node{"air"});
    if (name == kAlienSpawner) {
        for (const AlienKind& k : kKinds) game.objects().add_entity(pos, std::string(kPackage) + ":" + k.name);
        return;
    }
    if (name == kAsteroid && blast()) {
        if (chance(kStrikeChance)) strike(pos);
        return;
    }
    if (chance(kUfoChance)) ufo(pos);
}

void OrvikAliens::strike(Vec3 pos) {
    const int dx = random(-1, 1), dz = random(-1, 1);
    const int id = random(1, kMaxStrikeId);
    atra[id] = 0;
    for (int i = 1; i <= kStrikeSteps; ++i) {
        const Vec3 p = pos + Vec3(dx * i, -i, dz * i);
        if (game.protection().is_protected(p, "")) {
            atra.erase(id);
            return;
        }
        OrvikAliens* self = this;
        if (!buildable(game, p) || i == kStrikeSteps) {
            game.scheduler().after(i * kStrikeStepDelay, [self, p, id] { impact(*self, p, id); });
            return;
        }
        game.scheduler().after(i * kStrikeStepDelay, [self, p, id] { trail(*self, p, id); });
    }
}

bool OrvikAliens::ufo(Vec3 pos) {
    for (int k = 1; k <= 30; ++k)
        if (game.map().get_node(pos - Vec3(0, k, 0)).name != "air") return false;
    const engine::Schematic* s = game.schematics().load_from_package(kPackage, kUfoFile);
    if (!s) {
        game.log().warning(kPackage, "the UFO could not be placed: its schematic is missing or damaged");
        return false;
    }
    const Vec3 minp = engine::round(pos) + Vec3(-15, 0, -15);
    return game.schematics().place(minp, *s, "random", {}, true);
}

}  // namespace orvik_aliens
