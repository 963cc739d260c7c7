// Keeping company: following, coming when called, seeking team mates, bringing goods, and calling
// the team for help.
#include <string>
#include <vector>

#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

class CompanyTest : public OrvikTest {
protected:
    void SetUp() override {
        // Has to run first: the lines below replace functions on `o`, which the base fixture
        // provides.
        OrvikTest::SetUp();
        o->say = [this](Bot&, const std::string& text) { return said.push_back(text), true; };
        o->sayrnd = [](Bot&, const std::string&, const std::string&, bool) { return true; };
        o->searchobjects = [this](Bot&) { return ++searches, false; };
        o->invadd = [](Bot& b, const std::string& item, int n, bool) {
            // A negative n takes items away. Entries at or below zero are erased, so a missing key
            // means none held and no count stays negative.
            if ((b.inv[item] += n) <= 0) b.inv.erase(item);
            return true;
        };
        // Gives the number actually held, whatever amount was asked for.
        o->invhave = [](Bot& b, const std::string& item, int, bool) {
            auto it = b.inv.find(item);
            return it == b.inv.end() ? 0 : it->second;
        };
    }
    // Without a team the bot keeps the one it was created with, so bots made this way are team
    // mates; tests pass "red" to make an outsider.
    Bot& at(Vec3 pos, const std::string& team = "") {
        Bot& b = bot(add("orvik:bot", pos));
        if (!team.empty()) b.team = team;
        return b;
    }
    static Vec3 ground(double x, double z) { return {x, kGround + 1.5, z}; }
    // Works on the fixture's default player, so a second call in a test moves the same player.
    engine::Player& someone(Vec3 pos) {
        engine::Player& p = player();
        p.set_pos(pos);
        return p;
    }
    void wall_at_x(int x) {
        for (int z = -3; z <= 3; ++z)
            for (int y = 1; y <= 6; ++y) game.map().set_node(Vec3(x, y, z), engine::Node{"default:stone"});
    }

    std::vector<std::string> said;
    int searches = 0;
};

TEST_F(CompanyTest, FollowerStopsInABadMoodOutOfSightOrReachAndNowAndThen) {
    struct Case {
        const char* what;
        double mood;
        Vec3 where;
        bool wall;
    } cases[] = {
        {"bad mood", -1, {2, kGround + 1.5, 0}, false},
        {"out of sight", 10, {4, kGround + 1.5, 0}, true},
        {"at the sight radius", 10, {15, kGround + 1.5, 0}, false},
    };
    for (const Case& c : cases) {
        // The wall at x 2 stands between the bot at 0 and the player at 4.
        if (c.wall) wall_at_x(2);
        Bot& b = at(ground(0, 0));
        b.mood = c.mood;
        b.folow = someone(c.where).object();
        EXPECT_FALSE(o->folowing(b)) << c.what;
        EXPECT_FALSE(b.folow) << c.what;
        b.object.remove();
        // Laying the ground again removes the wall, which would otherwise hide the player in the
        // next row.
        if (c.wall) lay_ground();
    }

    Bot& b = at(ground(0, 0));
    ObjectRef followed = someone({6, kGround + 0.5, 0}).object();
    int stops = 0;
    for (int i = 0; i < 1000; ++i) {
        // A stop clears the target, so it is set again each round; `move` is reset so the check
        // below sees this call's step alone.
        b.folow = followed;
        b.move = {};
        if (!o->folowing(b)) {
            ++stops;
            continue;
        }
        EXPECT_NE(b.move.x, 0) << "walks after someone farther than 3";
    }
    // The bounds centre on 100 stops in 1000, about one in ten. At that rate the spread is near
    // 9.5, so both limits lie some four spreads away.
    EXPECT_GT(stops, 60);
    EXPECT_LT(stops, 140);

    followed.set_pos({2, kGround + 0.5, 0});
    b.folow = followed;
    // At distance 2 the bot should follow without stepping. The loop repeats until a call is not
    // ended by the random stop.
    b.move = {};
    while (!o->folowing(b)) b.folow = followed;
    EXPECT_EQ(b.move.x, 0) << "near enough: no step";
}

TEST_F(CompanyTest, ComingWhenCalledMeetsHandsOverWhatItHoldsAndForgetsTheCall) {
    Bot& b = at(ground(0, 0));
    engine::Player& p = someone({1, kGround + 1.5, 0});
    double met_with = -1;
    b.on_meet = [&met_with](Bot&, double zeal) { return met_with = zeal, true; };
    o->known(b, p.object(), "come");
    b.come = p.object();
    b.zeal = 2;
    b.inv["default:apple"] = 3;
    b.come_give = "default:apple";
    b.come_give_num = 5;  // promised more than it still holds

    EXPECT_TRUE(o->come(b));
    // One call costs 0.02 zeal, taken before the meeting: 2 - 0.02 = 1.98.
    EXPECT_NEAR(met_with, 1.98, 1e-9);
    // The gift is capped by what is held: 5 promised, 3 in stock, 3 given. The check for 4 below
    // rules out items made from nothing.
    EXPECT_TRUE(p.inventory().contains_item("main", engine::ItemStack("default:apple", 3)));
    EXPECT_FALSE(p.inventory().contains_item("main", engine::ItemStack("default:apple", 4)));
    EXPECT_FALSE(b.inv.count("default:apple"));
    EXPECT_TRUE(b.come_give.empty());
    EXPECT_EQ(b.come_give_num, 0);
    EXPECT_EQ(o->getknown(b, p.object()), "") << "not walked to again on sight";
    EXPECT_FALSE(b.come);
    EXPECT_FALSE(b.zeal);
    // This mark is how need_helper later tells an arrival from an abandoned walk.
    EXPECT_EQ(b.done, "come");
    EXPECT_EQ(searches, 1);

    // Never reached: zeal 2 lasts 100 ticks.
    p.set_pos({10, kGround + 1.5, 0});
    b.come = p.object();
    b.zeal = 2;
    // 99 calls use up 1.98 of the 2 zeal and still succeed; the hundredth exhausts it, and both
    // the target and the zeal are dropped.
    for (int t = 1; t < 100; ++t) ASSERT_TRUE(o->come(b)) << t;
    EXPECT_TRUE(b.come);
    EXPECT_FALSE(o->come(b));
    EXPECT_FALSE(b.come);
    EXPECT_FALSE(b.zeal);
}

TEST_F(CompanyTest, TeamMateWithinSightRadiusStopsCompanySeeking) {
    Bot& seeker = at(ground(0, 0));
    Bot& far = at(ground(30, 0));
    Bot& near = at(ground(0, 5));
    // Seeking company depends on a draw, so many calls are needed before "never set out" means
    // anything.
    for (int i = 0; i < 400; ++i) o->come(seeker);
    EXPECT_FALSE(seeker.come);
    // The far mate is listed before the near one (by id): it is remembered as "come" all the same.
    EXPECT_EQ(o->getknown(seeker, far.object), "come");
    // Without this the "come" mark from the first half would satisfy the last check by itself.
    seeker.known.clear();

    near.object.remove();
    bool set_out = false;
    for (int i = 0; i < 400 && !set_out; ++i) {
        o->come(seeker);
        set_out = seeker.come.valid();
    }
    ASSERT_TRUE(set_out);
    EXPECT_EQ(seeker.come, far.object);
    // The tolerance leaves room for a tick or two of walking cost at 0.02 each.
    EXPECT_NEAR(seeker.zeal.value_or(0), 3, 0.05);
    EXPECT_EQ(o->getknown(seeker, far.object), "come");
}

TEST_F(CompanyTest, GoodsGoFromTenNonToolItemsToARicherBuilderAndNeverTools) {
    Bot& giver = at(ground(0, 0));
    Bot& builder = at(ground(3, 0));
    giver.work_helper = 1;
    giver.inv = {{"default:apple", 9}, {"default:pick_wood", 5}};
    builder.need = std::map<std::string, Need>{
        {"default:stone", Need{.item = "default:stone", .search = "", .type = "item"}}};
    builder.inv = {{"default:stone", 30}};
    // Offers are made at random, so 500 refusals in a row are taken as a rule and not as luck.
    auto offers = [&] {
        for (int i = 0; i < 500; ++i)
            if (o->need_helper(giver)) return true;
        return false;
    };
    // The giver holds 14 items, but the five picks do not count and nine apples fall short of ten.
    EXPECT_FALSE(offers()) << "nine items and tools";
    giver.inv["default:apple"] = 10;
    // Ten against the giver's ten non-tool items: a tie is not enough.
    builder.inv = {{"default:stone", 10}};
    EXPECT_FALSE(offers()) << "the builder must hold more";
    builder.inv = {{"default:stone", 30}};
    ASSERT_TRUE(offers());
    EXPECT_EQ(giver.help_need, builder.object);
    EXPECT_EQ(giver.come, builder.object);
    EXPECT_EQ(giver.zeal.value_or(0), 5);

    // Walk abandoned: no goods, and the bot may offer again.
    giver.come = {};
    // `come` is empty and `done` was not set to "come", which reads as a walk given up.
    EXPECT_FALSE(o->need_helper(giver));
    EXPECT_FALSE(giver.help_need);

    // Arrived from any walk, the goods change hands wherever the receiver is.
    giver.help_need = builder.object;
    // Fakes an arrival by hand. The builder is then moved 12 away to show that distance is not
    // checked again at the handover.
    giver.done = "come";
    builder.object.set_pos(ground(12, 0));
    EXPECT_TRUE(o->need_helper(giver));
    EXPECT_EQ(builder.inv, (std::map<std::string, int>{{"default:apple", 10}, {"default:stone", 30}}));
    EXPECT_EQ(giver.inv, (std::map<std::string, int>{{"default:pick_wood", 5}}));
    EXPECT_EQ(o->getknown(giver, builder.object), "member");
    EXPECT_FALSE(giver.help_need);
    EXPECT_TRUE(giver.done.empty());
}

TEST_F(CompanyTest, LeadersCallSendsEveryActiveTeamBotAgainstItsEnemySeenOrNot) {
    Bot& leader = at(ground(0, 0));
    Bot& seen = at(ground(3, 0));
    // Too far off and behind the wall at x -3, so a leader's call must reach it without sight.
    Bot& unseen = at(ground(-25, 0));
    wall_at_x(-3);
    Bot& stranger = at(ground(0, 3), "red");
    Bot& enemy = at(ground(0, -3), "red");
    leader.leader = 1;
    leader.fight = enemy.object;
    EXPECT_TRUE(o->searchhelp(leader));
    for (Bot* mate : {&seen, &unseen}) {
        EXPECT_EQ(mate->fight, enemy.object) << mate->botname;
        EXPECT_DOUBLE_EQ(mate->temper, 2);
        EXPECT_EQ(o->getknown(*mate, enemy.object), "fight");
        ASSERT_TRUE(o->msg.count(mate->botname));
        EXPECT_EQ(o->msg[mate->botname].name, leader.botname);
        // The text opens with the mate's own name, the form in which a bot is addressed in chat.
        EXPECT_EQ(o->msg[mate->botname].msg, mate->botname + " come");
    }
    EXPECT_FALSE(stranger.fight);
    EXPECT_FALSE(o->msg.count(stranger.botname));
    EXPECT_EQ(said.size(), 2u);

    // Running away clears the leader's fight before it calls: its mates keep their own fights.
    Bot& other_enemy = at(ground(3, 3), "red");
    seen.fight = other_enemy.object;
    seen.temper = 1;
    leader.fight = {};
    o->msg.clear();
    // With no enemy of its own to pass on, the leader must not overwrite a mate's fight or raise
    // its temper.
    EXPECT_TRUE(o->searchhelp(leader));
    EXPECT_EQ(seen.fight, other_enemy.object);
    EXPECT_DOUBLE_EQ(seen.temper, 1);
    EXPECT_TRUE(o->msg.count(seen.botname)) << "still called";

    // Anyone else calls only the mates it sees, never one it runs from.
    Bot& caller = at(ground(1, 1));
    o->msg.clear();
    // The leader stands close by in plain view, so the "fly" mark alone keeps it from being
    // called.
    o->known(caller, leader.object, "fly");
    // Repeated so that a mate passed over by chance in one call would turn up in another; the two
    // still missing are excluded by rule.
    for (int i = 0; i < 50; ++i) o->searchhelp(caller);
    EXPECT_TRUE(o->msg.count(seen.botname));
    EXPECT_FALSE(o->msg.count(unseen.botname));
    EXPECT_FALSE(o->msg.count(leader.botname));
    // With `coming` at 0 a bot does not call for help at all.
    caller.coming = 0;
    EXPECT_FALSE(o->searchhelp(caller));
}

}  // namespace
}  // namespace orvik::test
