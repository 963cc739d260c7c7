// The package table, its setting, the kinds and the registered items and entities.
#include <gtest/gtest.h>

#include <string>

#include "engine/registry.hpp"
#include "mods/orvik_storm/storm_fixture.hpp"

namespace orvik_storm::test {
namespace {

// Checks what the storm package sets up when it loads: the state in its table, its bot kinds, its
// two hail cores, and the entities that need a hand-off to live. The lifetime suite runs one test
// body per setting value, passing the value through the fixture's ttl; the other tests use the
// default settings and look things up in the registry or add entities to the world.
struct TtlCase {
    std::optional<std::string> setting;
    double time;
};

class StormTtlTest : public StormTest, public ::testing::WithParamInterface<TtlCase> {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, which writes ttl to the settings and then loads the
        // package; set later, it would have no effect.
        ttl = GetParam().setting;
        StormTest::SetUp();
    }
};

TEST_P(StormTtlTest, TimeFollowsTheDroppedItemLifetime) {
    // An unset value and one that is not a number both give 900, while "0" is kept as a real 0 and
    // not taken as missing.
    EXPECT_DOUBLE_EQ(st->time, GetParam().time);
    EXPECT_EQ(st->hails, 0);
    EXPECT_EQ(st->max_hails, 20);
    EXPECT_FALSE(st->tmp);
    EXPECT_FALSE(st->new_);
}

std::string ttl_case_name(const ::testing::TestParamInfo<TtlCase>& info) {
    // Picked by position, so the order must follow the Values list below, and a new case there
    // needs a name here or the index runs past the array.
    static const char* const kNames[] = {"Unset", "Sixty", "Zero", "NotANumber"};
    return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Settings, StormTtlTest,
                         ::testing::Values(TtlCase{std::nullopt, 900}, TtlCase{"60", 60}, TtlCase{"0", 0},
                                           TtlCase{"soon", 900}),
                         ttl_case_name);

using StormTableTest = StormTest;

TEST_F(StormTableTest, KindsAreHostileStormBots) {
    struct Row {
        const char* entity;
        const char* texture;
        std::vector<std::string> tools;
    };
    for (const Row& row : {Row{kStormKind, "orvik_storm.png", {}}, Row{kHail1Kind, "default_cloud.png", {kHailCore}},
                           Row{kHail2Kind, "default_ice.png", {kHailCore2}}}) {
        SCOPED_TRACE(row.entity);
        ObjectRef obj = add(row.entity, kAt);
        ASSERT_TRUE(obj.valid());
        Bot& b = bot(obj);
        EXPECT_EQ(b.team, "storm");
        EXPECT_EQ(b.type, "monster");
        EXPECT_EQ(b.hp_max, 40);
        EXPECT_EQ(b.attack_players, 1);
        EXPECT_EQ(b.attacking, 1);
        EXPECT_EQ(b.stealing, 1);
        EXPECT_EQ(b.talking, 0);
        EXPECT_EQ(b.escape, 0);
        EXPECT_EQ(b.building, 0);
        EXPECT_EQ(b.light, 0);
        EXPECT_EQ(b.drop_dead_body, 0);
        EXPECT_EQ(b.namecolor, "");
        EXPECT_EQ(b.tools, row.tools);
        // A held core is used in close combat through the player proxy.
        if (!row.tools.empty()) {
            EXPECT_EQ(b.tool_near, 1);
        }
        EXPECT_EQ(obj.get_properties()->textures.front(), row.texture);
        EXPECT_TRUE(game.registry().is_registered(std::string(row.entity) + "_spawner"));
        obj.remove();
    }
    const orvik::BotKind* storm = o->kind_of(kStormKind);
    ASSERT_NE(storm, nullptr);
    // Compared as a whole vector, so the order of the entries counts as well.
    EXPECT_EQ(*storm->def.spawn_on,
              (std::vector<std::string>{"group:sand", "default:dirt_with_grass", "default:stone"}));
    // These two hooks carry the whirlwind: one runs at the bot's tick, the other when it punches.
    EXPECT_TRUE(storm->def.on_step);
    EXPECT_TRUE(storm->def.on_punching);
}

TEST_F(StormTableTest, HailCoresAreUsableToolsWithoutCapabilities) {
    for (const char* name : {kHailCore, kHailCore2}) {
        SCOPED_TRACE(name);
        const engine::ItemDef* def = game.registry().item(name);
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(def->is_tool());
        EXPECT_FALSE(def->tool_capabilities);
        EXPECT_TRUE(def->on_use);
    }
    EXPECT_EQ(game.registry().item(kHailCore)->description, "Hail core");
    EXPECT_EQ(game.registry().item(kHailCore2)->description, "Hail core 2");
}

TEST_F(StormTableTest, EntitiesAddedWithoutHandOffRemoveThemselves) {
    for (const char* kind : {kCarrier, kHailstone}) {
        SCOPED_TRACE(kind);
        // The entity finds its hand-off slot empty and removes itself while being added, so the
        // handle that comes back is already invalid and no entity is left behind.
        EXPECT_FALSE(game.objects().add_entity(kAt + Vec3(0, 3, 0), kind).valid());
        EXPECT_TRUE(all(kind).empty());
    }
    // Nothing they saved brings them back either.
    EXPECT_FALSE(game.objects().add_entity(kAt + Vec3(0, 3, 0), kCarrier, "anything").valid());
}

}  // namespace
}  // namespace orvik_storm::test
