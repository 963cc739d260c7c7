// Shields on the armour framework: which exist for which materials, their recipes and callbacks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "mods/default/fixture.hpp"
#include "mods/shields/shields.hpp"
#include "platform/packages/armor/armor.hpp"

namespace shields::test {
namespace {

using engine::ItemStack;

// Loads the armour framework and the shields package in a fresh game for each set of materials,
// then looks at what was registered. The framework comes first and its settings are changed before
// the shields load, because the shields read them while loading. Recipes are looked up by output
// name, so a recipe can be found even if its item does not exist. Later tests call the callbacks
// stored in the armour definitions and read the sounds from the effects journal.
class Shields : public default_::test::DefaultTest {
protected:
    // Loads the framework with these materials (and multiplier), then the shields.
    armor::Armor& load(const std::map<std::string, std::string>& materials,
                       std::optional<double> multiplier = std::nullopt) {
        EXPECT_TRUE(game.packages().load({"armor"}));
        armor::Armor* a = game.table<armor::Armor>(armor::kPackage);
        // Has to come before the shields are loaded: the materials decide which shields are
        // registered, and the multiplier is scaled during that load.
        a->materials = materials;
        a->config.level_multiplier = multiplier;
        EXPECT_TRUE(game.packages().load({kPackage}));
        return *a;
    }
    // Every shield output that has a recipe.
    std::vector<std::string> recipes(const std::vector<std::string>& extra = {}) {
        // A name is listed once for each of its recipes, so a shield with two recipes would show
        // up twice. Names in extra come first and need no row of their own.
        std::vector<std::string> names = extra;
        for (const ShieldRow& r : shield_rows()) names.push_back(std::string("shields:shield_") + r.name);
        std::vector<std::string> out;
        for (const std::string& n : names)
            for (size_t i = 0; i < game.crafting().get_all_craft_recipes(n).size(); ++i) out.push_back(n);
        return out;
    }
    std::vector<std::string> registered() { return game.table<shields::Shields>(kPackage)->registered; }
};

TEST_F(Shields, MaterialsDecideWhichShieldsExist) {
    armor::Armor& a = load({{"wood", "group:wood"}});
    // Wood alone brings two shields, the plain one and the enhanced one made from it. The admin
    // shield depends on no material.
    EXPECT_EQ(registered(),
              (std::vector<std::string>{kAdminShield, "shields:shield_wood", "shields:shield_enhanced_wood"}));
    EXPECT_EQ(recipes(), (std::vector<std::string>{"shields:shield_wood", "shields:shield_enhanced_wood"}));
    // Two full rows and the middle of the third; the empty texts keep the corners free.
    EXPECT_EQ(craft({"default:wood", "default:wood", "default:wood", "default:wood", "default:wood", "default:wood", "",
                     "default:wood", ""})
                  .item,
              ItemStack("shields:shield_wood"));
    EXPECT_EQ(craft({"default:steel_ingot", "shields:shield_wood", "default:steel_ingot"}, 1).item,
              ItemStack("shields:shield_enhanced_wood"));
    EXPECT_EQ(a.elements, (std::vector<std::string>{"head", "torso", "legs", "feet", "shield"}));
    // An unset multiplier counts as 1, so the shields bring it to 0.9.
    EXPECT_DOUBLE_EQ(*a.config.level_multiplier, 0.9);
    EXPECT_EQ(game.registry().resolve("adminshield"), kAdminShield);
}

TEST_F(Shields, EveryKnownMaterialAndAnUnknownOne) {
    std::map<std::string, std::string> all = armor::Armor::base_materials();
    all["mithril"] = "default:mese_crystal";
    all["crystal"] = "default:diamond";
    all["bone"] = "default:stick";  // no shield of its own: a recipe that crafts nothing
    armor::Armor& a = load(all, 2);
    // Both counts are 11 but hold different names: the admin shield is registered without a
    // recipe, and bone has a recipe without a shield. The other ten are in both.
    EXPECT_EQ(registered().size(), 11u);
    EXPECT_EQ(recipes({"shields:shield_bone"}).size(), 11u);
    EXPECT_EQ(game.registry().item("shields:shield_bone"), nullptr);
    const std::string s = "default:stick";
    // The grid matches the bone recipe, but its output is not a registered item, so nothing comes
    // out.
    EXPECT_TRUE(craft({s, s, s, s, s, s, "", s, ""}).item.empty());
    // The multiplier given is scaled, not replaced: 2 times 0.9 is 1.8.
    EXPECT_DOUBLE_EQ(*a.config.level_multiplier, 1.8);

    const armor::ArmorDef& steel = a.armors.at("shields:shield_steel");
    EXPECT_EQ(steel.description, "Steel Shield");
    EXPECT_EQ(steel.inventory_image, "shields_inv_shield_steel.png");
    EXPECT_EQ(steel.groups, (engine::Groups{{"armor_shield", 1}, {"armor_heal", 0}, {"armor_use", 800}}));
    EXPECT_DOUBLE_EQ(steel.physics_speed, -0.03);
    EXPECT_DOUBLE_EQ(steel.physics_gravity, 0.03);
    EXPECT_EQ(steel.armor_groups, (engine::Groups{{"fleshy", 10}}));
    EXPECT_EQ(steel.damage_groups,
              (engine::Groups{{"cracky", 2}, {"snappy", 3}, {"choppy", 2}, {"crumbly", 1}, {"level", 2}}));
    EXPECT_TRUE(steel.reciprocate_damage);
    EXPECT_EQ(a.armors.at("shields:shield_crystal").groups.at("armor_fire"), 1);
    EXPECT_EQ(a.armors.at("shields:shield_wood").groups.at("flammable"), 1);
    EXPECT_EQ(game.registry().item("shields:shield_admin")->group("not_in_creative_inventory"), 1);
}

TEST_F(Shields, NoMaterialsOnlyTheAdminShield) {
    load({});
    EXPECT_EQ(registered(), std::vector<std::string>{kAdminShield});
    EXPECT_TRUE(recipes().empty());
}

TEST_F(Shields, WithoutTheFrameworkNothing) {
    // Taken out before the shields are loaded. Their package must still load without an error and
    // then register nothing, not even the admin shield.
    ASSERT_TRUE(game.packages().remove(armor::kPackage));
    ASSERT_TRUE(game.packages().load({kPackage}));
    EXPECT_TRUE(registered().empty());
    EXPECT_EQ(game.registry().item(kAdminShield), nullptr);
}

TEST_F(Shields, SoundsOfWearAndBreaking) {
    armor::Armor& a = load(armor::Armor::base_materials());
    engine::Player& p = player();
    // A position away from the origin, so a sound played at a default place would fail the
    // comparison below.
    p.set_pos(engine::Vec3(3, 1, 4));
    struct Case {
        const char* shield;
        bool destroy;
        const char* sound;
    };
    // Wear and breaking have separate sounds, as the two diamond rows show, and the material picks
    // the set.
    for (const Case& k : {Case{"shields:shield_wood", false, "default_wood_footstep"},
                          Case{"shields:shield_steel", true, "default_dug_metal"},
                          Case{"shields:shield_diamond", false, "default_glass_footstep"},
                          Case{"shields:shield_diamond", true, "default_break_glass"}}) {
        // Emptied for each case, so that exactly one entry can be expected.
        game.effects().clear_journal();
        const armor::ArmorDef& d = a.armors.at(k.shield);
        (k.destroy ? d.on_destroy : d.on_damage)(p.object(), 1, ItemStack(k.shield));
        ASSERT_EQ(game.effects().journal().size(), 1u) << k.shield;
        const engine::Effect& e = game.effects().journal().front();
        EXPECT_EQ(e.name, k.sound);
        EXPECT_DOUBLE_EQ(e.gain, 0.5);
        EXPECT_EQ(e.pos, engine::Vec3(3, 1, 4));
    }
    game.effects().clear_journal();
    // Without a wearer there is no position to play the sound at, so the callback must return
    // quietly.
    a.armors.at("shields:shield_wood").on_damage(engine::ObjectRef(), 1, ItemStack("shields:shield_wood"));
    EXPECT_TRUE(game.effects().journal().empty());
}

TEST_F(Shields, AdminShieldTakesTheHittersItem) {
    armor::Armor& a = load({});
    const auto& on_punched = a.armors.at(kAdminShield).on_punched;
    engine::Player& wearer = player();
    engine::Player& hitter = player("bob");
    engine::ToolCapabilities caps;
    // The second round shows that the shield works again after it has taken one item. The sword
    // has to be given anew, since the first punch emptied the hand.
    for (int i = 0; i < 2; ++i) {
        wield(hitter, ItemStack("default:sword_steel"));
        game.effects().clear_journal();
        EXPECT_FALSE(on_punched(wearer.object(), hitter.object(), 1.0, caps));
        EXPECT_TRUE(hitter.get_wielded_item().empty());
        EXPECT_EQ(game.effects().journal_count("sound", "default_dig_metal"), 1u);
    }
    game.effects().clear_journal();
    // A punch can come without a hitter object; then there is no item to take and no sound to
    // play.
    EXPECT_FALSE(on_punched(wearer.object(), engine::ObjectRef(), 1.0, caps));
    EXPECT_EQ(game.effects().journal_count("sound"), 0u);
}

}  // namespace
}  // namespace shields::test
