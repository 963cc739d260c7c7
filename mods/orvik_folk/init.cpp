// The villagers' package: its table and the roster of kinds, registered in a fixed order.
#include <memory>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_folk/orvik_folk.hpp"

namespace orvik_folk {

using orvik::BotDef;

namespace {

// The texture key takes a list, so a kind with a single picture gets a list of one.
std::vector<std::string> skin(const char* texture) {
    return {texture};
}

// Thieves that go for players, outside the default team.
BotDef thief(const char* name, const char* texture) {
    // Only the named keys are set here; any other key stays unset and falls to the framework's
    // default.
    return {.name = name, .texture = skin(texture), .team = "bruvo", .attack_players = 1, .stealing = 1};
}

// The small folk: weak, peaceful, with a box fitted to their size.
BotDef small(const char* name, const char* texture) {
    // The box runs from 0.8 below the object's position to 0.65 above it, so it is 1.45 high and
    // 0.6 wide. A change to visual_size needs a matching change here, as neither is worked out
    // from the other.
    return {.name = name,
            .texture = skin(texture),
            .visual_size = engine::Vec3{0.8, 0.8, 0.8},
            .collisionbox = engine::Box{-0.3, -0.8, -0.3, 0.3, 0.65, 0.3},
            .hp = 10,
            .fighting = 0};
}

BotDef plain(const char* name, const char* texture) {
    return {.name = name, .texture = skin(texture)};
}

}  // namespace

// Runs once, from load: a second call would append each name to kinds again and register the kinds
// twice. The step callbacks given to folk17 and folk18 hold a bare pointer to this table, so it
// has to live as long as the kinds can step.
void OrvikFolk::register_kinds(orvik::Orvik& o) {
    // Records the name and then hands the definition over. The name has to be read first, because
    // the definition is moved from in the next step, and it has to be set, because it is
    // dereferenced unchecked.
    auto add = [&](BotDef def) {
        kinds.push_back(*def.name);
        o.create_bot(std::move(def));
    };
    // The plain kind: no definition at all, so every key is the framework's.
    kinds.push_back("bot");
    // This kind goes round add, which needs a definition to read the name from; that is why its
    // name is put into kinds by hand.
    o.create_bot();

    add(thief("bruvo", "orvik_folk.png"));
    add({.name = "folk1", .texture = skin("orvik_folk1.png"), .arm = 3});
    add(plain("folk2", "orvik_folk2.png"));
    add(plain("folk3", "orvik_folk3.png"));
    add({.name = "folk4", .texture = skin("orvik_folk4.png"), .work_helper = 1});
    add({.name = "folk5",
         .texture = skin("orvik_folk5.png"),
         .fighting = 0,
         .smartfight = 0,
         .talking = 0,
         .stealing = 1,
         .light = -1,
         .lowest_light = 9});
    add(plain("folk6", "orvik_folk6.png"));
    add(plain("folk7", "orvik_folk7.png"));
    add(plain("folk8", "orvik_folk8.png"));
    add({.name = "folk9",
         .texture = skin("orvik_folk9.png"),
         .hp = 30,
         .stealing = 1,
         .light = -1,
         .lowest_light = 5});
    add(plain("folk10", "orvik_folk10.png"));
    add(plain("folk11", "orvik_folk11.png"));
    add(plain("folk12", "orvik_folk12.png"));
    add({.name = "folk13", .texture = skin("orvik_folk13.png"), .hp = 30});
    add({.name = "folk14", .texture = skin("orvik_folk14.png"), .hp = 50, .dmg = 8, .work_helper = 1});
    add({.name = "folk15", .texture = skin("orvik_folk15.png"), .hp = 15});
    // There never was a folk16.
    add({.name = "folk17",
         .texture = skin("orvik_folk17.png"),
         .hp = 21,
         .on_step = [this](orvik::Bot& b, double dtime) { return juggling_step(b, dtime); }});
    // The only kind here that sets leader. Its step never ends the tick, so unlike the juggler's
    // it adds to the framework's behaviour and does not replace it.
    add({.name = "folk18",
         .texture = skin("orvik_folk18.png"),
         .hp = 50,
         .name_color = "FF00FFFF",
         .leader = 1,
         .on_step = [this](orvik::Bot& b, double dtime) { return rallying_step(b, dtime); }});
    add(small("folk19", "orvik_folk19.png"));
    add(small("folk20", "orvik_folk20.png"));
    add({.name = "folk21",
         .texture = skin("character.png^orvik_folk_admin.png"),
         .hp = 100,
         .dmg = 10,
         .superbuild = 1,
         .creative = 1,
         .floating = 1});
    // The kind is called "dum" although its picture carries the number 22, so a kind's name can't
    // be derived from its texture.
    add(thief("dum", "orvik_folk22.png"));
}

namespace {

// Without the framework it returns before set_table, so other packages asking for this table find
// none, rather than one with an empty roster.
void load(engine::Game& game) {
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; no villagers registered");
        return;
    }
    // Shared ownership matters here: load's own reference ends on return, while the step callbacks
    // go on using the table through the one given to the game.
    auto table = std::make_shared<OrvikFolk>(game);
    game.set_table(kPackage, table);
    table->register_kinds(*o);
}

// A namespace-scope object, so its constructor runs during static initialization, with no call
// from elsewhere in this file. The dependency on "orvik" is what lets load expect the framework's
// table to be there already.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik"},
    .dir = "mods/orvik_folk",
    .load = load,
}};

}  // namespace

}  // namespace orvik_folk
