// The threat kinds' numbers, and which kinds and items exist by the packages present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/registry.hpp"
#include "tests/mods/orvik_threats/threat_fixture.hpp"

namespace orvik_threats::test {
namespace {

// Shares one lookup between the full package set and the reduced sets below. TEST_F binds a test
// to the fixture it names, so the subclasses inherit the lookup but do not run these tests again.
class ThreatRosterTest : public ThreatTest {
protected:
    // Goes from the kind's short name through its entity name to the framework's record. An
    // unknown kind is reported once and then read as a default definition, so the remaining checks
    // still run.
    const orvik::BotDef& def(const std::string& kind) {
        const orvik::BotKind* k = o->kind_of(entity(kind));
        EXPECT_NE(k, nullptr) << kind;
        static const orvik::BotDef none{};
        return k ? k->def : none;
    }
};

// The rows fill these fields by position, so a field moved here must move in every row. The lava
// row reads as hp 50, dmg 8, arm 5 and attack_chance 2.
struct Row {
    const char* kind;
    const char* team;
    const char* type;
    int hp;
    double dmg, arm;
    int attack_chance;
};

TEST_F(ThreatRosterTest, KindsCarryTheirNumbers) {
    // An empty type, as for ninja, is an expected value and is compared like the others.
    const Row rows[] = {
        {"toxic_gassman", "nuke", "monster", 100, 0, 2, 5},
        {"nitrogenblow", "ice", "monster", 30, 1, 2, 5},
        {"heavygassman", "nuke", "monster", 20, 0, 2, 1},
        {"lava", "lava", "monster", 50, 8, 5, 2},
        {"pull_monster", "pull", "monster", 80, 0, 2, 3},
        {"ninja", "bug", "", 30, 1, 5, 2},
        {"stubborn_monster", "Dav", "npc", 20, 1, 5, 10},
        {"killerplant", "Dav", "monster", 20, 1, 5, 10},
        {"pull_master_monster", "pull", "monster", 200, 5, 5, 3},
        {"bronze_terminator", "nuke", "monster", 200, 5, 2, 5},
        {"acidman", "nuke", "monster", 50, 1, 2, 5},
    };
    for (const Row& r : rows) {
        // Names the kind in each failure message, since the checks below are the same for every
        // row.
        SCOPED_TRACE(r.kind);
        const orvik::BotDef& d = def(r.kind);
        EXPECT_EQ(d.team, r.team);
        EXPECT_EQ(d.type, r.type);
        EXPECT_EQ(d.hp, r.hp);
        EXPECT_EQ(d.dmg, r.dmg);
        EXPECT_EQ(d.arm, r.arm);
        EXPECT_EQ(d.attack_chance, r.attack_chance);
    }
    EXPECT_EQ(o->registered_bots.count("quake"), 1u);
    // The registry is keyed by the bare kind name, while the record holds the entity name with the
    // package prefix.
    EXPECT_EQ(o->registered_bots.at("quake").bot, "orvik_threats:quake");
}

TEST_F(ThreatRosterTest, ThreatValuesAndTheirExceptions) {
    const orvik::BotDef& term = def("terminator");
    EXPECT_EQ(term.talking, 0);
    EXPECT_EQ(term.building, 0);
    EXPECT_EQ(term.light, 1) << "the terminator keeps the framework's light rule";
    EXPECT_EQ(term.name_color, "");
    EXPECT_EQ(term.attack_players, 1);
    // attacking and attack_players are separate settings: killerplant has both off, while jumper
    // has attacking off but attack_players on.
    EXPECT_EQ(def("killerplant").attacking, 0);
    EXPECT_EQ(def("killerplant").attack_players, 0);
    EXPECT_EQ(def("jumper").attacking, 0);
    EXPECT_EQ(def("jumper").attack_players, 1);
    EXPECT_EQ(def("stubborn_monster").talking, 1);
    EXPECT_EQ(def("stubborn_monster").usearmor, 0);
    const orvik::BotDef& pull = def("pull_monster");
    EXPECT_EQ(pull.light, -1);
    EXPECT_EQ(pull.lowest_light, 9);
    EXPECT_EQ(pull.spawn_chance, 200);
    const orvik::BotDef& roach = def("cockroach");
    EXPECT_EQ(roach.visual, "cube");
    EXPECT_EQ(roach.distance, 10);
    EXPECT_EQ(roach.spawn_y, 2);
    // One texture for each of the cube's six faces.
    EXPECT_EQ(roach.texture->size(), 6u);
    EXPECT_EQ(def("quake").start_with_items->at("orvik_threats:quake_core"), 1);
    EXPECT_EQ(def("quake").tool_chance, 2);
    EXPECT_EQ(def("lava").spawn_in, "default:lava_source");
}

TEST_F(ThreatRosterTest, BlastItemsExistWithTheBlastPackage) {
    for (const char* name : {"orvik_threats:c4", "orvik_threats:c4_controler", "orvik_threats:gass",
                             "orvik_threats:acid", "orvik_threats:slime", "orvik_threats:killerplant",
                             "orvik_threats:quantumcore", "orvik_threats:quake_core", "orvik_threats:mind_manipulator"})
        EXPECT_NE(game.registry().item(name), nullptr) << name;
    // Lava needs the fire package as well, as a later test shows, so this also proves that the
    // default package set includes fire.
    EXPECT_EQ(o->registered_bots.count("lava"), 1u);
}

// Takes away both the blast and the fire package.
class ThreatRosterWithoutBlastTest : public ThreatRosterTest {
protected:
    std::vector<std::string> packages() const override { return {kPackage}; }
    void before_load() override {
        // Leaving a package out of packages() is not enough, because known packages also load as
        // optional dependencies.
        absent("orvik_nitroglycerine");
        absent("fire");
    }
};

TEST_F(ThreatRosterWithoutBlastTest, BlastKindsAndItemsAreMissing) {
    for (const char* kind : {"nitrogen", "gassman", "nitrogenblow", "heavygassman", "lava", "fire"})
        EXPECT_EQ(o->registered_bots.count(kind), 0u) << kind;
    // These kinds must remain. They show that the pack itself loaded, so the zero counts above do
    // not come from a failed load.
    for (const char* kind : {"toxic_gassman", "terminator", "acidman", "pull_master_monster"})
        EXPECT_EQ(o->registered_bots.count(kind), 1u) << kind;
    // The same names are expected to exist in the test with the blast package, so their absence
    // here follows from the package set.
    for (const char* name : {"orvik_threats:c4", "orvik_threats:c4_controler", "orvik_threats:gass"})
        EXPECT_EQ(game.registry().item(name), nullptr) << name;
}

// Keeps the blast package and removes fire alone, which separates what needs fire from what needs
// only blast.
class ThreatRosterWithoutFireTest : public ThreatRosterTest {
protected:
    std::vector<std::string> packages() const override { return {"orvik_nitroglycerine", kPackage}; }
    void before_load() override { absent("fire"); }
};

TEST_F(ThreatRosterWithoutFireTest, LavaAndFireNeedTheFirePackage) {
    EXPECT_EQ(o->registered_bots.count("lava"), 0u);
    EXPECT_EQ(o->registered_bots.count("fire"), 0u);
    // The gassman is gone without the blast package but stays here, so it depends on blast and not
    // on fire.
    EXPECT_EQ(o->registered_bots.count("gassman"), 1u);
}

}  // namespace
}  // namespace orvik_threats::test
