// The juggler: when an act starts, its throws and catches, the catch mark, and how an act ends.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/objects.hpp"
#include "mods/orvik_folk/folk_fixture.hpp"

namespace orvik_folk::test {
namespace {

// Checks a villager's juggling act through its FolkFields, where juggling holds the throws left,
// juggle the strength and juggle_with the item. An act either begins by chance while the bot
// wanders, which tick_until_act waits for, or is put in place by acting, which skips the start.
// All tests but the last call the bot's step directly: the world stands still, so a thrown ball
// hangs in reach and the next tick catches it unless the test removes it. The last test steps the
// whole game, so the balls really fly.
class FolkJugglerTest : public FolkTest {
protected:
    // The whole inventory is replaced, so only the listed items can be juggled. The fixed yaw
    // makes the direction of the throws predictable.
    Bot& juggler(std::map<std::string, int> inv) {
        Bot& b = villager("folk17");
        b.inv = std::move(inv);
        b.object.set_yaw(1.0);
        return b;
    }
    // Null until the bot has been given this part, so callers that have not started an act must
    // check it first.
    static FolkFields* fields(Bot& b) { return b.find_part<FolkFields>(kPackage); }
    // Ticks while wandering until an act starts (or the ticks run out); the number of ticks used.
    int tick_until_act(Bot& b, int ticks) {
        // Wandering is set again before each tick, because an act starts only in a tick that
        // begins with it. Counting from 1 leaves 0 free to mean that no act started.
        for (int i = 1; i <= ticks; ++i) {
            b.isrnd = true;
            b.step(b, 0.1);
            if (fields(b) && fields(b)->juggling) return i;
        }
        return 0;
    }
    // Puts the bot in the middle of an act with the item.
    void acting(Bot& b, const std::string& item, int throws_left, int strength) {
        // The inventory is left alone, so an act can be set up with few items or none, which a
        // natural start would not allow.
        FolkFields& f = b.part<FolkFields>(kPackage);
        f.juggle_with = item;
        f.juggling = throws_left;
        f.juggle = strength;
    }
    std::vector<ObjectRef> dropped() {
        std::vector<ObjectRef> out;
        // The handles are collected into a list first, so callers can remove the objects while
        // going through it.
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == builtin::kItemEntity) out.push_back(obj);
        return out;
    }
    ObjectRef drop(const std::string& text, Vec3 pos) {
        ObjectRef obj = game.objects().add_item(pos, engine::ItemStack(text));
        EXPECT_TRUE(obj.valid());
        return obj;
    }
};

TEST_F(FolkJugglerTest, AnActStartsOnlyWhileWanderingWithMoreThanThirtyOfAnItem) {
    struct Case {
        const char* what;
        std::map<std::string, int> inv;
        bool wandering;
        std::optional<std::string> juggled;
    } cases[] = {
        {"thirty of each", {{"default:dirt", 30}, {"default:stone", 30}}, true, std::nullopt},
        {"thirty-one", {{"default:dirt", 31}}, true, "default:dirt"},
        {"the one above thirty", {{"default:dirt", 30}, {"default:stone", 31}}, true, "default:stone"},
        {"standing still", {{"default:dirt", 31}}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bot& b = juggler(c.inv);
        int ticks = 0;
        // The start is a matter of chance, so up to 400 ticks are allowed. The same 400 must pass
        // without an act in the cases that forbid one.
        for (; ticks < 400; ++ticks) {
            b.isrnd = c.wandering;
            const bool used = b.step(b, 0.1);
            const bool juggling = fields(b) && fields(b)->juggling;
            EXPECT_EQ(used, juggling) << "only an act ends the tick";
            if (juggling) break;
        }
        if (!c.juggled) {
            EXPECT_EQ(ticks, 400);
            EXPECT_TRUE(!fields(b) || !fields(b)->juggle_with);
            EXPECT_EQ(b.time, b.otime);
            EXPECT_TRUE(dropped().empty());
        } else {
            ASSERT_LT(ticks, 400);
            const FolkFields& f = *fields(b);
            EXPECT_EQ(f.juggle_with, c.juggled);
            EXPECT_GE(f.juggle, 3);
            EXPECT_LE(f.juggle, 10);
            // The first throw is made in the tick the act starts.
            EXPECT_GE(*f.juggling, 49);
            EXPECT_LE(*f.juggling, 99);
            EXPECT_EQ(b.inv[*c.juggled], 30);
            // A stronger throw stays up longer, and the ticks are spaced to suit: strength 3 gives
            // 0.73 and strength 10 gives 0.1.
            EXPECT_DOUBLE_EQ(b.time, 1 - 0.09 * f.juggle);
            EXPECT_EQ(dropped().size(), 1u);
        }
        // Balls and bot are cleared away because the cases share one world, and a leftover ball
        // would spoil the next count.
        for (ObjectRef obj : dropped()) obj.remove();
        ObjectRef(b.object).remove();
    }
}

TEST_F(FolkJugglerTest, ThrowsGoUpWithTheStrengthAndSwingFromSideToSideWhileCatchingTheLastOne) {
    Bot& b = juggler({{"default:dirt", 31}});
    ASSERT_GT(tick_until_act(b, 400), 0);
    const int strength = fields(b)->juggle;
    const double yaw = 1.0;
    // Factors on the horizontal speed. The very first throw gets 1, and from then on the swing
    // alternates between 0.2 and -0.2.
    const double sides[] = {1, 0.2, -0.2, 0.2, -0.2};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The first throw was already made in the tick that started the act, so round 0 checks it
        // without another step.
        if (i > 0) {
            ASSERT_TRUE(b.step(b, 0.1));
        }
        // The ball thrown last tick hung in reach (the world did not step): it was caught again.
        const std::vector<ObjectRef> balls = dropped();
        ASSERT_EQ(balls.size(), 1u);
        // 31 less the first throw is 30, and each later tick adds the caught ball and takes away
        // the thrown one.
        EXPECT_EQ(b.inv["default:dirt"], 30);
        const Vec3 v = *balls[0].get_velocity();
        EXPECT_NEAR(v.x, std::sin(yaw) * sides[i], 1e-9);
        EXPECT_NEAR(v.y, 5.0 + strength, 1e-9);
        EXPECT_NEAR(v.z, std::cos(yaw) * sides[i], 1e-9);
        const Vec3 ahead = *o->pointat(b, 0.5);
        EXPECT_NEAR(engine::distance(*balls[0].get_pos(), ahead), 0, 1e-9);
    }

    // A new act keeps the swing where it was.
    fields(b)->juggling = 0;
    ASSERT_FALSE(b.step(b, 0.1));
    ASSERT_FALSE(fields(b)->juggling);
    // Removed so that the ball found at index 0 below is the one from the new act.
    for (ObjectRef obj : dropped()) obj.remove();
    acting(b, "default:dirt", 10, 5);
    ASSERT_TRUE(b.step(b, 0.1));
    EXPECT_NEAR(dropped().at(0).get_velocity()->x, std::sin(yaw) * 0.2, 1e-9);
}

TEST_F(FolkJugglerTest, CatchesOnlySingleItemsOfItsOwnKindWithinReach) {
    Bot& b = juggler({{"default:dirt", 5}});
    acting(b, "default:dirt", 10, 5);
    const Vec3 at = *b.object.get_pos();
    const ObjectRef one = drop("default:dirt", at + Vec3(1.5, 0, 0));
    const ObjectRef below = drop("default:dirt", at + Vec3(0, -2.05, 0));
    const ObjectRef stack = drop("default:dirt 2", at + Vec3(-1, 0, 0));
    const ObjectRef other = drop("default:stone", at + Vec3(0, 0, 1));
    const ObjectRef far = drop("default:dirt", at + Vec3(0, 0, -2.5));

    ASSERT_TRUE(b.step(b, 0.1));
    EXPECT_FALSE(one.valid()) << "caught: punched by a hitter without an inventory, it is gone";
    EXPECT_FALSE(below.valid()) << "reach is measured from just below the bot's position";
    for (ObjectRef kept : {stack, other, far}) EXPECT_TRUE(kept.valid());
    // Two caught, one thrown.
    EXPECT_EQ(b.inv["default:dirt"], 6);
}

// A dropped item that keeps script fields and is not destroyed by a punch.
class LastingItem : public engine::Entity {
public:
    // The counter belongs to the test and is only referred to here, so it has to outlive every
    // item made with it.
    explicit LastingItem(int& punches) : punches_(punches) {}
    void on_activate(const std::string& staticdata, double) override { itemstring = staticdata; }
    bool on_punch(ObjectRef, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) override {
        ++punches_;
        return true;
    }
    engine::Value field(std::string_view name) const override {
        if (name == "itemstring") return itemstring;
        if (name == "jtokken") return jtokken;
        return {};
    }
    // Accepts the catch mark alone and answers false to other names, so the item's text can't be
    // changed this way.
    bool set_field(std::string_view name, engine::Value value) override {
        if (name != "jtokken") return false;
        jtokken = std::move(value);
        return true;
    }
    std::string itemstring;
    engine::Value jtokken;

private:
    int& punches_;
};

TEST_F(FolkJugglerTest, AnItemCaughtOnceIsMarkedAndNeverCountedAgain) {
    // Shared with the maker, which keeps its own copy of the pointer, so the counter lives as long
    // as items can still be made.
    auto punches = std::make_shared<int>(0);
    engine::EntityKind lasting;
    lasting.make = [punches] { return std::make_unique<LastingItem>(*punches); };
    // Takes the place of the usual item entity, and must do so before the first drop, so that
    // dropped and thrown balls alike are LastingItem.
    ASSERT_TRUE(game.objects().register_entity(std::string(":") + builtin::kItemEntity, lasting));

    Bot& b = juggler({{"default:dirt", 5}});
    acting(b, "default:dirt", 10, 5);
    const ObjectRef ball = drop("default:dirt", *b.object.get_pos() + Vec3(1, 0, 0));
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(b.step(b, 0.1));
        // Each tick catches only the ball thrown the tick before.
        EXPECT_EQ(*punches, tick);
        // Marked balls stay in reach. Were they counted again, the stock would grow: tick 2 would
        // bring in two balls for the one thrown.
        EXPECT_EQ(b.inv["default:dirt"], 5);
    }
    EXPECT_EQ(ball.field("jtokken").as_number(), 1);
    const std::vector<ObjectRef> balls = dropped();
    ASSERT_EQ(balls.size(), 5u);
    // One dropped and four thrown make five. Only the last thrown is still unmarked, and this
    // relies on the objects being listed in the order they were made.
    for (ObjectRef obj : balls) EXPECT_EQ(obj.field("jtokken").truthy(), obj != balls.back());
}

TEST_F(FolkJugglerTest, AnActEndsWhenTheItemOrTheThrowsRunOut) {
    struct Case {
        const char* what;
        int held, throws_left;
        int throws;  // made before the act ends
    } cases[] = {
        {"the last one thrown away", 1, 20, 1},
        {"none left at the start", 0, 20, 0},
        {"the throws used up", 10, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bot& b = juggler({{"default:dirt", c.held}});
        b.otime = 1.5;
        acting(b, "default:dirt", c.throws_left, 10);
        int throws = 0;
        while (b.step(b, 0.1)) {
            ++throws;
            // Strength 10 gives 1 - 0.09 * 10 = 0.1. The otime of 1.5 set above must come back
            // once the act is over.
            EXPECT_NEAR(b.time, 0.1, 1e-12);
            // Thrown away for good: the world moves the balls out of reach.
            for (ObjectRef obj : dropped()) obj.remove();
            // Also bounds the loop, should the act fail to end.
            ASSERT_LE(throws, c.throws);
        }
        EXPECT_EQ(throws, c.throws);
        EXPECT_FALSE(fields(b)->juggling);
        EXPECT_EQ(b.time, 1.5);
        EXPECT_EQ(fields(b)->juggle_with, "default:dirt") << "remembered for the next act";
        EXPECT_EQ(b.inv.at("default:dirt"), c.held - c.throws) << "the emptied entry stays";
        ObjectRef(b.object).remove();
    }
}

TEST_F(FolkJugglerTest, AThrowIntoLandNotLoadedKeepsTheItem) {
    // At the world's edge facing out: half a node ahead lies in a block that is not loaded.
    Bot& b = bot(add(entity("folk17"), Vec3(kMax + 0.2, kGround + 1.5, 0)));
    b.inv = {{"default:dirt", 4}};
    b.object.set_yaw(1.5 * 3.141592653589793);
    acting(b, "default:dirt", 10, 5);
    // Guards the setup: if that node were loaded, the throw would succeed and the test would show
    // nothing about unloaded land.
    ASSERT_FALSE(game.map().get_node_or_nil(*o->pointat(b, 0.5)));
    // The tick still counts as used by the act, although no ball leaves the hand.
    EXPECT_TRUE(b.step(b, 0.1));
    EXPECT_EQ(b.inv["default:dirt"], 4);
    EXPECT_TRUE(dropped().empty());
}

TEST_F(FolkJugglerTest, AReloadedJugglerRemembersNothing) {
    Bot& b = juggler({{"default:dirt", 20}});
    acting(b, "default:dirt", 30, 4);
    ASSERT_TRUE(b.step(b, 0.1));
    // Saved after one throw, so the stock is 19. The inventory is carried over, while the act and
    // its item are not.
    const std::string saved = b.get_staticdata();
    ObjectRef(b.object).remove();
    for (ObjectRef obj : dropped()) obj.remove();

    Bot& again = bot(add(entity("folk17"), ground(0, 0), saved));
    ASSERT_EQ(again.inv["default:dirt"], 19);
    // Drops anything else the new bot holds, since a starting stock above thirty could begin an
    // act by itself.
    again.inv = {{"default:dirt", 19}};
    EXPECT_EQ(fields(again), nullptr);
    // With no more than thirty of anything and no remembered item, it never starts.
    for (int i = 0; i < 200; ++i) {
        again.isrnd = true;
        EXPECT_FALSE(again.step(again, 0.1));
    }
    EXPECT_TRUE(dropped().empty());
}

TEST_F(FolkJugglerTest, InTheWorldTheBallsComeBackAndTheJugglerDoesNothingElse) {
    Bot& b = juggler({{"default:dirt", 3}});
    const ObjectRef obj = b.object;
    const Vec3 start = *obj.get_pos();
    engine::Player& enemy = player();
    enemy.set_pos(ground(0, 3));
    // Gives the bot a target three nodes away, so that standing still and leaving the player at
    // full health can only come from the act taking up its ticks.
    b.fight = enemy.object();
    acting(b, "default:dirt", 100, 10);
    for (int i = 0; i < 200 && fields(b)->juggling; ++i) game.step(0.05);
    // Ten seconds of throws a tick apart: the act goes on, every ball caught again.
    ASSERT_TRUE(fields(b)->juggling);
    // At least 51 throws were made, so the act was really running and not merely left unfinished.
    EXPECT_LT(*fields(b)->juggling, 100 - 50);
    EXPECT_EQ(b.inv["default:dirt"] + int(dropped().size()), 3) << "no ball lost or made from nothing";
    // The juggler neither walked nor fought.
    EXPECT_LT(engine::distance(*obj.get_pos(), start), 0.5);
    EXPECT_EQ(enemy.object().get_hp(), 20);
}

}  // namespace
}  // namespace orvik_folk::test
