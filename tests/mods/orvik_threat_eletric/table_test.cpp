// The kinds with their numbers, the weapons, the devices and the recipes, with and without the
// blast library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/registry.hpp"
#include "tests/mods/orvik_threat_eletric/eletric_fixture.hpp"

namespace orvik_threat_eletric::test {
namespace {

using EletricTableTest = EletricTest;

// Spawns one bot of each kind and reads its live fields, so the numbers are checked after the
// framework has built the bot from its definition.
TEST_F(EletricTableTest, KindsAreArmouredNukeMonsters) {
    struct Row {
        const char* kind;
        const char* texture;
        const char* weapon;
        double dmg, arm;
        int floating;
        double speed;
    };
    const Row rows[] = {
        {kTerminator3, "orvik_threat_eletric_terminator.png^[colorize:#00ff0033", kStungun, 5, 4, 0, 4},
        {kTerminator, "orvik_threat_eletric_terminator.png", kCore, 9, 5, 0, 1},
        {kTerminator2, "orvik_threat_eletric_terminator.png^[colorize:#fa7fff44", kCore2, 9, 5, 1, 1},
    };
    std::vector<std::string> order;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        ObjectRef obj = add(entity(row.kind), kAt);
        ASSERT_TRUE(obj.valid());
        Bot& b = bot(obj);
        EXPECT_EQ(b.team, "nuke");
        EXPECT_EQ(b.type, "monster");
        EXPECT_EQ(b.hp_max, 200);
        EXPECT_EQ(obj.get_hp(), 200);
        EXPECT_EQ(b.drop_dead_body, 0);
        EXPECT_EQ(b.attack_players, 1);
        EXPECT_EQ(b.attacking, 1);
        EXPECT_EQ(b.talking, 0);
        EXPECT_EQ(b.light, 0);
        EXPECT_EQ(b.building, 0);
        EXPECT_EQ(b.escape, 0);
        EXPECT_EQ(b.namecolor, "");
        EXPECT_EQ(b.attack_chance, 3);
        EXPECT_EQ(b.damage_by_blocks, 0);
        EXPECT_DOUBLE_EQ(b.dmg, row.dmg);
        EXPECT_DOUBLE_EQ(b.arm, row.arm);
        EXPECT_EQ(b.floating, row.floating);
        EXPECT_DOUBLE_EQ(b.move.speed, row.speed);
        // These are the things a dead terminator leaves behind: four ingots and its one weapon.
        EXPECT_EQ(b.inv["default:steel_ingot"], 4);
        EXPECT_EQ(b.inv[row.weapon], 1);
        // The weapon is the bot's tool, used at close range through the player proxy.
        EXPECT_EQ(b.tools, std::vector<std::string>{row.weapon});
        EXPECT_EQ(b.tool_near, 1);
        // The armour record starts at full health, so a weak first hit is undone to 200.
        EXPECT_DOUBLE_EQ(fields(b).hp2, 200);
        EXPECT_FALSE(fields(b).exx);
        EXPECT_EQ(obj.get_properties()->textures.front(), row.texture);
        EXPECT_TRUE(game.registry().is_registered(entity(row.kind) + "_spawner"));
        // Removed so that the next kind stands alone at the same spot.
        obj.remove();
    }
}

TEST_F(EletricTableTest, WeaponsAreToolsWithoutCapabilities) {
    struct Row {
        const char* name;
        const char* description;
        const char* image;
        bool place;
    };
    for (const Row& row : {Row{kCore, "High voltage core", "orvik_threat_eletric_core.png", true},
                           Row{kCore2, "Lightning core", "orvik_threat_eletric_core2.png", true},
                           Row{kStungun, "Stungun", "orvik_threat_eletric_stungun.png", false}}) {
        SCOPED_TRACE(row.name);
        const engine::ItemDef* def = game.registry().item(row.name);
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(def->is_tool());
        // The item carries no punch or dig values of its own; what it does comes from its
        // callbacks. All three have on_use, and only the two cores also act when placed.
        EXPECT_FALSE(def->tool_capabilities);
        EXPECT_EQ(def->description, row.description);
        EXPECT_EQ(def->inventory_image, row.image);
        EXPECT_TRUE(def->on_use);
        // The cast reduces the callback to present or absent, to compare it with the row.
        EXPECT_EQ(bool(def->on_place), row.place);
    }
}

TEST_F(EletricTableTest, CamerasAreSmallFacedirNodes) {
    // The inactive and the active camera must share their shape and orientation type, because
    // activation swaps one node for the other and keeps param2.
    for (const char* name : {kCamOff, kCam}) {
        SCOPED_TRACE(name);
        const engine::NodeDef* def = game.registry().node(name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->description, "Lightning security cam");
        EXPECT_EQ(def->drawtype, "nodebox");
        EXPECT_EQ(def->node_box.fixed.size(), 2u);
        EXPECT_FALSE(def->walkable);
        EXPECT_FALSE(def->is_ground_content);
        EXPECT_EQ(def->paramtype, "light");
        // With facedir, param2 holds the way the camera is turned. Activation reads it to choose
        // the side on which the bolt starts, so another paramtype2 would break ceiling cameras.
        EXPECT_EQ(def->paramtype2, "facedir");
        EXPECT_EQ(def->group("dig_immediate"), 3);
    }
    const engine::NodeDef* on = game.registry().node(kCam);
    EXPECT_EQ(on->group("stone"), 1);
    EXPECT_EQ(on->group("not_in_creative_inventory"), 1);
    EXPECT_EQ(on->tiles.front(), "orvik_threats_cam1.png^[colorize:#fa7fff44");
    // Stops the test if there is no drop, as the next line reads through it.
    ASSERT_TRUE(on->drop);
    // An active camera comes back as the inactive one, so after being moved it has to be activated
    // again and takes its team and side anew.
    EXPECT_EQ(on->drop->text, kCamOff);
    EXPECT_EQ(game.registry().node(kCamOff)->tiles.front(), "orvik_threats_cam2.png^[colorize:#fa7fff44");

    const engine::NodeDef* bomb = game.registry().node(kTimedBomb);
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->description, "Timed bumb");
    EXPECT_EQ(bomb->tiles.front(), "orvik_threats_c4_controller.png^[colorize:#fa7fff55");
    EXPECT_EQ(bomb->group("dig_immediate"), 2);
    // The bomb can also be armed by the fire package's callbacks and by a signal, besides a
    // right-click.
    EXPECT_EQ(bomb->group("flammable"), 5);
    EXPECT_EQ(bomb->group("signals"), 2);
}

TEST_F(EletricTableTest, RecipesCraftTheirItems) {
    const std::string steel = "default:steel_ingot";
    struct Row {
        std::vector<std::string> grid;  // nine cells, row by row
        const char* output;
        int count;
    };
    // The camera takes a kCore2, the weapon that kTerminator2 leaves when it dies. The bomb fills
    // only the two upper rows of the grid and yields two at once; the others yield one.
    const Row rows[] = {
        {{steel, "default:mese_crystal_fragment", steel, steel, "default:mese_crystal", steel, steel, "dye:black",
          steel},
         kStungun,
         1},
        {{steel, "dye:black", steel, "default:glass", kCore2, "default:glass", steel, "dye:black", steel}, kCamOff, 1},
        {{steel, "default:coal_lump", steel, steel, "default:mese_crystal", steel, "", "", ""}, kTimedBomb, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        engine::CraftInput in;
        // Each cell becomes a stack, the empty ones included, so the later cells keep their places
        // in the grid.
        for (const std::string& cell : row.grid) in.items.emplace_back(cell);
        const engine::ItemStack out = game.crafting().get_craft_result(in).first.item;
        EXPECT_EQ(out.name, row.output);
        EXPECT_EQ(out.count, row.count);
    }
}

// Takes away only the library's table; the electric package itself loads as usual, which shows
// what it registers on its own.
class EletricNoBlastTest : public EletricTest {
protected:
    bool with_blast() const override { return false; }
};

TEST_F(EletricNoBlastTest, TheBombNeedsTheBlastLibraryTheRestDoesNot) {
    EXPECT_FALSE(game.registry().is_registered(kTimedBomb));
    engine::CraftInput in;
    const std::string steel = "default:steel_ingot";
    // The same two filled rows as the bomb's recipe above. The literals are wrapped in std::string
    // because a braced list in a range-for needs elements of one type.
    for (const std::string& cell :
         {steel, std::string("default:coal_lump"), steel, steel, std::string("default:mese_crystal"), steel})
        in.items.emplace_back(cell);
    // The recipe has to be absent along with the node, or crafting would hand out an item that is
    // not registered.
    EXPECT_TRUE(game.crafting().get_craft_result(in).first.item.empty());
    for (const char* name : {kCamOff, kCam, kCore, kCore2, kStungun})
        EXPECT_TRUE(game.registry().is_registered(name)) << name;
    // The terminators stay too: their kind is still known to the framework.
    EXPECT_TRUE(o->kind_of(entity(kTerminator)));
}

}  // namespace
}  // namespace orvik_threat_eletric::test
