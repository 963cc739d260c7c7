/*
 * Sets up a world in which possession, taking and creature control can be tried without a client.
 * SetUp loads the packages on top of the base world and fetches their tables, which the tests then
 * read and change directly. The helpers take an item's callback from the registry and call it with
 * a fresh stack, so the tool need not be in the player's inventory. Effects that come later need
 * run(), which steps the game; chat and open forms are then read back from the game's records.
 */
#pragma once
// The framework's flat test world with the mind manipulator package, the creature framework and
// the armour framework loaded, one test creature kind, and helpers to act as the player.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/chat.hpp"
#include "engine/forms.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/fixture.hpp"
#include "mods/orvik_minecontroller/orvik_minecontroller.hpp"
#include "platform/packages/armor/armor.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace orvik_minecontroller::test {

using engine::ObjectRef;
using engine::PointedThing;
using engine::Vec3;
using orvik::Bot;

inline constexpr const char* kSheep = "t:sheep";

class McTest : public orvik::test::OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this has to stop
        // the set-up here too.
        if (HasFatalFailure()) return;
        game.packages().add(mobs::package_def());
        ASSERT_TRUE(game.packages().load({"mobs", "armor", kPackage}));
        mc = game.table<OrvikMinecontroller>(kPackage);
        creatures = game.table<mobs::Mobs>(mobs::kPackage);
        ASSERT_NE(mc, nullptr);
        ASSERT_NE(creatures, nullptr);
        // Tests rely on these values: the run speed of 3, dirt in a range of 1 to 3, and stone
        // with no counts at all.
        ASSERT_TRUE(creatures->register_mob(
            kSheep, mobs::MobDef{.type = "animal",
                                 .team = "sheep",
                                 .walk_velocity = 1,
                                 .run_velocity = 3,
                                 .sounds = {.random = "mobs_sheep", .distance = 12},
                                 .drops = {{"default:dirt", 1, 3}, {"default:stone", {}, {}}}}));
    }

    // The player wields the tool and uses it on what it points at.
    void use(engine::Player& p, const std::string& tool, const PointedThing& pointed) {
        const engine::ItemDef* def = game.registry().item(tool);
        ASSERT_TRUE(def && def->on_use);
        def->on_use(engine::ItemStack(tool), &p, pointed);
    }
    void place_with(engine::Player& p, const PointedThing& pointed) {
        const engine::ItemDef* def = game.registry().item(kController);
        ASSERT_TRUE(def && def->on_place);
        def->on_place(engine::ItemStack(kController), &p, pointed);
    }
    // A bot whose own behaviours are off, so only the player drives it.
    ObjectRef still_bot(Vec3 at = {3, kGround + 1.5, 0}) {
        ObjectRef obj = add("orvik:bot", at);
        // Set directly, without a possession, so no player record or body comes with it.
        bot(obj).controlled = 1;
        return obj;
    }
    // Gives the first body found, or an invalid reference when there is none.
    ObjectRef body() {
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == kBody) return obj;
        return {};
    }
    void run(double seconds, double dt = 0.05) {
        // The small margin keeps rounding in t from adding a step: 0.15 seconds at 0.05 makes
        // three, not four.
        for (double t = 0; t < seconds - 1e-9; t += dt) game.step(dt);
    }
    bool told(const std::string& player, const std::string& text) {
        for (const engine::ChatLine& line : game.chat().journal())
            if (line.to == player && line.text == text) return true;
        return false;
    }
    std::string open_form(const std::string& player) {
        auto f = game.forms().open_form(player);
        return f ? f->formname : "";
    }

    OrvikMinecontroller* mc = nullptr;
    mobs::Mobs* creatures = nullptr;
};

}  // namespace orvik_minecontroller::test
