/*
 * Starts the base game with eight packages, fetches the creature framework's table into `m`, and
 * gives the derived suites shorthand for acting on creatures. A test usually gets an ObjectRef
 * from add(), hands it to click() or kill(), and reads the outcome through creature(), told() or
 * of_kind(). SetUp() has to succeed first, because add() looks the creature up through `m`.
 */
#pragma once
// The base test world with the creature framework and the three creature packages loaded, and
// helpers to add, click, kill and step creatures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/objects.hpp"
#include "mods/default/fixture.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace mobs_test {

using engine::ObjectRef;
using engine::Vec3;

class MobsTest : public default_::test::DefaultTest {
protected:
    std::vector<std::string> packages() const override {
        return {"default", "mobs", "mobs_animal", "mobs_monster", "mobs_npc", "bucket", "farming", "fire"};
    }
    void SetUp() override {
        DefaultTest::SetUp();
        // A failed ASSERT in the base SetUp() only leaves that function, so without this check the
        // lookup below would run on a half-built game.
        if (HasFatalFailure()) return;
        m = game.table<mobs::Mobs>(mobs::kPackage);
        ASSERT_NE(m, nullptr);
    }

    // A creature standing on the ground at (x, z).
    ObjectRef add(const std::string& name, double x = 2, double z = 0) {
        const auto& def = m->registered_mobs.at(name);
        // Subtracting miny puts the bottom of the box at kGround + 0.5: with miny = -1 the origin
        // lands at kGround + 1.5.
        return game.objects().add_entity(Vec3(x, kGround + 0.5 - def->collisionbox.miny, z), name);
    }
    mobs::Creature& creature(ObjectRef o) {
        mobs::Creature* c = o.entity_as<mobs::Creature>();
        EXPECT_NE(c, nullptr);
        return *c;
    }
    void click(engine::Player& p, ObjectRef o) { o.right_click(p.object()); }
    void kill(ObjectRef o) {
        engine::ToolCapabilities caps;
        caps.damage_groups["fleshy"] = 1000;
        o.punch({}, 10, caps);
        // Removal is deferred until a flush; doing it here lets a test check valid() right after
        // kill() without a step.
        game.objects().flush_removals();
    }
    // Needs the exact text, and searches the whole journal, so a line sent earlier in the same
    // test counts too.
    bool told(const std::string& player, const std::string& text) {
        for (const engine::ChatLine& line : game.chat().journal())
            if (line.to == player && line.text == text) return true;
        return false;
    }
    int held_count(engine::Player& p) { return p.get_wielded_item().count; }
    std::vector<ObjectRef> of_kind(const std::string& name) {
        std::vector<ObjectRef> out;
        for (ObjectRef o : game.objects().entities())
            if (o.get_entity_name() == name) out.push_back(o);
        return out;
    }
    void creative(bool on) { game.settings().set_bool("creative_mode", on); }

    mobs::Mobs* m = nullptr;
};

}  // namespace mobs_test
