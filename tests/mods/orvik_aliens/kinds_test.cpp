// The seven alien kinds: their numbers, what they start with, the tint and the asteroid seed, and
// the tint kept across unloading.
#include <gtest/gtest.h>

#include <string>

#include "tests/mods/orvik_aliens/aliens_fixture.hpp"

namespace orvik_aliens::test {
namespace {

class AlienKindsTest : public AliensTest {
protected:
    // The first texture of an object, or an empty string when it has no properties or no textures,
    // so a missing object fails a comparison instead of being dereferenced.
    std::string texture(ObjectRef obj) {
        auto p = obj.get_properties();
        return p && !p->textures.empty() ? p->textures.front() : "";
    }
};

TEST_F(AlienKindsTest, EachKindIsRegisteredWithItsNumbers) {
    struct Case {
        const char* kind;
        const char* weapon;
        int hp;
        int floating;
        int smartfight;
        double size;
    };
    // Two kinds stand out: alien4, the sword bearer, has 25 health, no smartfight and size 0.8,
    // and alien7 is the only one that floats. A new kind needs a row here and in the test of
    // starting tools below.
    for (const Case& c : {Case{"alien1", kVexcazer, 50, 0, 1, 1}, Case{"alien2", kRifle, 50, 0, 1, 1},
                          Case{"alien3", kHomingRifle, 50, 0, 1, 1}, Case{"alien4", kSword, 25, 0, 0, 0.8},
                          Case{"alien5", kRifle, 50, 0, 1, 1}, Case{"alien6", kHomingRifle, 50, 0, 1, 1},
                          Case{"alien7", kNrifle, 50, 1, 1, 1}}) {
        SCOPED_TRACE(c.kind);
        const orvik::BotKind* k = o->kind_of(entity(c.kind));
        // Must stop the test, since the definition is read through this pointer.
        ASSERT_NE(k, nullptr);
        const orvik::BotDef& d = k->def;
        EXPECT_EQ(d.team, kTeam);
        EXPECT_EQ(d.type, "monster");
        EXPECT_EQ(d.hp, c.hp);
        EXPECT_EQ(d.dmg, 4);
        EXPECT_EQ(d.light, 0);
        EXPECT_EQ(d.stealing, 1);
        EXPECT_EQ(d.talking, 0);
        EXPECT_EQ(d.annoyed_by_staring, 0);
        EXPECT_EQ(d.building, 0);
        EXPECT_EQ(d.attacking, 1);
        EXPECT_EQ(d.attack_players, 1);
        EXPECT_EQ(d.name_color, "");
        EXPECT_EQ(d.floating, c.floating);
        EXPECT_EQ(d.smartfight, c.smartfight);
        EXPECT_DOUBLE_EQ(k->properties.visual_size.x, c.size);
        EXPECT_EQ(d.texture->front(), std::string("orvik_") + c.kind + ".png");
        EXPECT_EQ(d.spawn_on->size(), 5u);
        // The whole map is compared, so an extra starting item fails as well as a missing one.
        EXPECT_EQ((*d.start_with_items), (std::map<std::string, int>{{c.weapon, 1}, {kFood, 10}}));
        EXPECT_NE(game.registry().item(entity(c.kind) + "_spawner"), nullptr);
    }
}

TEST_F(AlienKindsTest, ANewAlienHoldsItsWeaponAsToolAndATint) {
    struct Kind {
        const char* name;
        const char* weapon;
    };
    for (const Kind& k : {Kind{"alien1", kVexcazer}, Kind{"alien2", kRifle}, Kind{"alien3", kHomingRifle},
                          Kind{"alien4", kSword}, Kind{"alien5", kRifle}, Kind{"alien6", kHomingRifle},
                          Kind{"alien7", kNrifle}}) {
        SCOPED_TRACE(k.name);
        ObjectRef obj = add(entity(k.name), kAt);
        Bot& b = bot(obj);
        // Exactly one entry: the weapon is taken up as a tool and the food stays in the inventory
        // only.
        EXPECT_EQ(b.tools, std::vector<std::string>{k.weapon});
        EXPECT_EQ(b.inv[kFood], 10);
        EXPECT_EQ(b.inv[k.weapon], 1);
        // The tint is optional and is dereferenced on the next line, hence the ASSERT.
        ASSERT_TRUE(fields(b).acolor);
        const std::string tint = *fields(b).acolor;
        EXPECT_TRUE(OrvikAliens::is_tint(tint));
        // A tint is six drawn digits followed by a fixed "55", so with the lowest draws it is
        // "00000055".
        EXPECT_EQ(tint.substr(6), "55");
        EXPECT_EQ(texture(obj), std::string("orvik_") + k.name + ".png^[colorize:#" + tint);
        obj.remove();
    }
    // Bots of other kinds get no tint.
    Bot& plain = bot(add("orvik:bot", kAt));
    // Looks the part up by package name: a plain bot must not have one at all, rather than one
    // with an empty tint.
    EXPECT_EQ(plain.find_part<Fields>(kPackage), nullptr);
    EXPECT_EQ(plain.saved_record()->get("acolor").is_nil(), true);
}

TEST_F(AlienKindsTest, TheAsteroidIsSeededOnlyInOpenUnprotectedSpace) {
    struct Case {
        const char* what;
        const char* there;  // node at the seeding point; nullptr: protected air
        bool seeded;
    };
    // Draws: six tint digits (lowest: "0"), then the height 15: the bot at 1.5 seeds at y 17.
    const Vec3 seed{0, 17, 0};
    for (const Case& c : {Case{"air", "air", true}, Case{"solid", "default:stone", false},
                          Case{"unregistered", "t:nothing", false}, Case{"protected", nullptr, false}}) {
        SCOPED_TRACE(c.what);
        set(seed, c.there ? c.there : "air");
        // Only this case adds a rule, and it comes last because the rule stays in force for the
        // rest of the test. The node there is air, so protection is the only reason left not to
        // seed.
        if (!c.there) protect(seed);
        // An empty list answers each draw with its lower bound, which fixes both the tint and the
        // height.
        script({});
        ObjectRef obj = add(entity("alien2"), kAt);
        EXPECT_EQ(node(seed) == kAsteroid, c.seeded);
        EXPECT_EQ(fields(bot(obj)).acolor, "00000055");
        obj.remove();
        set(seed, "air");
    }
}

TEST_F(AlienKindsTest, UnloadingAndReloadingKeepsTheTint) {
    // Several of these look like numbers and would be damaged if the save turned them into one:
    // "01234555" would lose its leading zero, and "1E000055" would read as 1 with 55 zeros.
    for (const char* tint : {"A1B2C355", "01234555", "12E45655", "00000055", "1E000055"}) {
        SCOPED_TRACE(tint);
        ObjectRef obj = add(entity("alien5"), kAt);
        Bot& b = bot(obj);
        fields(b).acolor = tint;
        // Saved before the removal, because b belongs to the object that is about to go.
        const std::string saved = b.get_staticdata();
        obj.remove();
        run(0.1);
        ObjectRef again = add(entity("alien5"), kAt, saved);
        Bot& b2 = bot(again);
        EXPECT_EQ(fields(b2).acolor, tint);
        // The colour must be applied to the texture again on loading, not just kept in the field.
        EXPECT_EQ(texture(again), std::string("orvik_alien5.png^[colorize:#") + tint);
        again.remove();
        run(0.1);
    }
}

TEST_F(AlienKindsTest, ADamagedSavedTintIsSkipped) {
    ObjectRef obj = add(entity("alien1"), kAt);
    std::string saved = bot(obj).get_staticdata();
    obj.remove();
    run(0.1);
    const size_t at = saved.find("acolor=");
    ASSERT_NE(at, std::string::npos);
    // Cuts the field out together with its closing "?": for "acolor=A1B2C355?" that is 16
    // characters. Each damaged version is then appended to the same otherwise valid record.
    saved.erase(at, saved.find('?', at) + 1 - at);
    // Letters that are not hex digits, too few digits, a list, and a tint of the right length that
    // ends in FF instead of 55.
    for (const char* bad : {"acolor=zz?", "acolor=12?", "acolor=1,2,3?", "acolor=A1B2C3FF?"}) {
        SCOPED_TRACE(bad);
        ObjectRef again = add(entity("alien1"), kAt, saved + bad);
        // A bad tint costs the bot its colour only; it still loads.
        ASSERT_TRUE(again.valid());
        const Fields* f = bot(again).find_part<Fields>(kPackage);
        // Either outcome is accepted: no part at all, or a part without a tint.
        EXPECT_TRUE(!f || !f->acolor);
        EXPECT_EQ(texture(again), "orvik_alien1.png");
        again.remove();
        run(0.1);
    }
}

}  // namespace
}  // namespace orvik_aliens::test
