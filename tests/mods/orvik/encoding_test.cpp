// The framework's text encoding both ways, the world file "orvik", teams and bot names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/entity.hpp"
#include "engine/log.hpp"
#include "engine/storage.hpp"
#include "engine/temp_dir.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Table;
using engine::TablePtr;
using engine::Value;

TablePtr table(std::initializer_list<std::pair<Value, Value>> entries) {
    auto t = Table::make();
    for (const auto& [k, v] : entries) t->set(k, v);
    return t;
}

TEST(Encoding, DecodingKeepsEveryQuirk) {
    struct Case {
        const char* text;
        TablePtr want;
    } cases[] = {
        {"a=5?b=x y?c=1,2,3?d=k 7*m n*?",
         table({{"a", 5}, {"b", "x y"}, {"c", Vec3{1, 2, 3}}, {"d", table({{"k", 7}, {"m", "n"}})}})},
        {"a=?b=", table({})},
        // A key that looks like a number stays a text; map keys and values become numbers.
        {"5=x?m=5 x*", table({{"5", "x"}, {"m", table({{5, "x"}})}})},
        {"c=000000?n=1e5?h=0x1F?s= 7 ", table({{"c", 0}, {"n", 100000}, {"h", 31}, {"s", 7}})},
        // Blanks separate a position when there is one: "1," and "2," are not numbers.
        {"p=1, 2, 3", table({{"p", table({{"z", 3}})}})},
        {"p=1,2?q=,,", table({})},
        // Damaged texts: pieces that do not fit are skipped or left out.
        {"?" "?=*?a=b=c?=x?*", table({{"a", "b"}})},
        {"a= *?b=k*?c=k v w*", table({{"a", table({})}, {"b", table({})}, {"c", table({{"k", "v"}})}})},
        {"", table({})},
        // A repeated key: the later value, one entry.
        {"a=1?b=2?a=3?b=2?ab=4?ba=5?a=6", table({{"a", 6}, {"b", 2}, {"ab", 4}, {"ba", 5}})},
    };
    for (const Case& c : cases) {
        const TablePtr got = Orvik::convertdata(std::string_view(c.text));
        EXPECT_EQ(Value(got), Value(c.want)) << c.text;
        EXPECT_EQ(got->size(), c.want->size()) << c.text;
    }
}

TEST(Encoding, EncodingWritesEachKindOfValue) {
    struct Case {
        Value value;
        const char* want;
    } cases[] = {
        {5, "a=5?"},
        {0.1, "a=0.1?"},
        {1.0 / 3, "a=0.33333333333333?"},
        {-2.5e20, "a=-2.5e+20?"},
        {"x y", "a=x y?"},
        {true, "a=1?"},
        {false, "a=0?"},
        {table({{"k", 7}}), "a=k 7*?"},
        {table({{"k", table({})}, {"m", Vec3{1, 2, 3}}, {"n", 1}}), "a= * *n 1*?"},
        // An empty map reads back as one, rather than as an absent key.
        {table({}), "a=*?"},
    };
    for (const Case& c : cases) {
        auto rec = table({{"a", c.value}});
        EXPECT_EQ(Orvik::convertdata(*rec), c.want);
    }
    Table empty;
    EXPECT_EQ(Orvik::convertdata(empty), "");
    EXPECT_EQ(Orvik::convertdata(Value(42)), Value(""));
}

// Positions are written rounded, floor(v + 0.5), and rounded in the record too.
TEST(Encoding, PositionsAreRoundedInTheTextAndInTheRecord) {
    auto pos = table({{"x", 1.5}, {"y", -2.5}, {"z", 3.49}, {"w", 9}});
    auto rec = table({{"p", Vec3{1.5, -2.5, 3.49}}, {"q", pos}});
    EXPECT_EQ(Orvik::convertdata(*rec), "p=2,-2,3?q=2,-2,3?");
    EXPECT_EQ(rec->get("p"), Value(Vec3{2, -2, 3}));
    EXPECT_EQ(pos->get("x"), Value(2));
    EXPECT_EQ(pos->get("z"), Value(3));
    EXPECT_EQ(pos->get("w"), Value(9));
}

TEST(Encoding, StrposReadsAndWritesPositions) {
    EXPECT_EQ(Orvik::strpos("1,2,3", true), Value(Vec3{1, 2, 3}));
    EXPECT_EQ(Orvik::strpos("1 2 3", true), Value(Vec3{1, 2, 3}));
    EXPECT_TRUE(Orvik::strpos("1,2", true).is_nil());
    EXPECT_EQ(Orvik::strpos(Vec3{1.5, 2, -0.6}, false), Value("2,2,-1"));
    EXPECT_TRUE(Orvik::strpos(table({{"x", 1}, {"y", 2}}), false).is_nil());
    EXPECT_EQ(Orvik::strpos(Value(), false), Value(""));
}

// A record with every kind of value comes back as it went, positions rounded.
TEST(Encoding, RecordsRoundTrip) {
    auto rec = table({{"inv", table({{"default:stick", 3}, {"default:apple", 1}})},
                      {"home", Vec3{1.2, 2, 3.7}},
                      {"mood", 4.25},
                      {"name", "Ab3"},
                      {"known", table({{"ann", "fight"}})}});
    TablePtr back = Orvik::convertdata(std::string_view(Orvik::convertdata(*rec)));
    EXPECT_EQ(Value(back), Value(rec));

    // A field that reads as an empty map (here a nested map's leftover) is still there after
    // two saves.
    TablePtr read = Orvik::convertdata(std::string_view("body= *?mood=2?"));
    for (int save = 1; save <= 2; ++save) {
        read = Orvik::convertdata(std::string_view(Orvik::convertdata(*read)));
        EXPECT_EQ(Value(read), Value(table({{"body", table({})}, {"mood", 2}}))) << save;
    }
}

class WorldFileTest : public OrvikTest {};

TEST_F(WorldFileTest, SaveKeepsTheOtherStoresAndLoadGivesOne) {
    EXPECT_TRUE(o->load("a").is_nil());  // no file yet
    EXPECT_TRUE(o->save("a", table({{"x", 1}})));
    EXPECT_TRUE(o->save("b", table({{"y", "two"}})));
    EXPECT_EQ(o->load("a"), Value(table({{"x", 1}})));
    EXPECT_EQ(o->load("b"), Value(table({{"y", "two"}})));
    EXPECT_TRUE(o->load("zz").is_nil());
    EXPECT_FALSE(o->save(5, table({{"x", 1}})));
    EXPECT_FALSE(o->save("a", "not a map"));
    EXPECT_TRUE(o->load(5).is_nil());
    EXPECT_EQ(o->load("a"), Value(table({{"x", 1}})));
}

// A team change in the first seconds, before the registry is loaded, keeps every stored entry;
// names made of digits stay names.
TEST_F(WorldFileTest, TeamChangeBeforeTheRegistryLoadsKeepsTheOtherPlayers) {
    ASSERT_TRUE(game.storage().write_world_file("orvik", "team_player=bob red*0042 blue*?"));
    engine::Player& ann = player("ann");
    EXPECT_EQ(o->team(ann.object()), "Dav");  // not loaded yet: no entry
    EXPECT_FALSE(o->team(ann.object(), "green"));
    EXPECT_EQ(game.chat().recent("ann", 1), std::vector<std::string>{"You are now a member of team green"});
    const Value stored = o->load("team_player");
    ASSERT_TRUE(stored.is_table());
    EXPECT_EQ(stored.table()->get("bob"), Value("red"));
    EXPECT_EQ(stored.table()->get("ann"), Value("green"));
    EXPECT_EQ(o->team_player.at("0042"), "blue");
    game.run(5.5);  // the registry's own load
    EXPECT_EQ(o->team(ann.object()), "green");
    EXPECT_EQ(o->team_player.at("bob"), "red");
}

// A team name cannot add fields to the world file.
TEST_F(WorldFileTest, TeamTextLosesTheEncodingsSeparators) {
    engine::Player& ann = player("ann");
    o->team(ann.object(), "x?team_player=y z*w,v");
    EXPECT_EQ(o->team(ann.object()), "xteam_playeryzwv");
    auto file = game.storage().read_world_file("orvik");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, "team_player=ann xteam_playeryzwv*?");
}

// What can be read of a damaged file is used; the text as it was is kept whole beside it, once,
// before a team change writes the file anew.
TEST_F(WorldFileTest, DamagedFileIsReadAsFarAsItGoesAndKeptWhole) {
    const std::string damaged = "team_player=bob red*carl*dee blue*?guild=a=b?";
    ASSERT_TRUE(game.storage().write_world_file("orvik", damaged));
    game.run(5.5);  // the registry's load
    EXPECT_EQ(o->team_player.at("bob"), "red");
    EXPECT_EQ(o->team_player.at("dee"), "blue");
    EXPECT_TRUE(game.log().contains(
        "the world file \"orvik\" is damaged (field 1 has a map key without a value); what can be read is used, "
        "and the whole text is kept in \"orvik.damaged\""));
    EXPECT_EQ(game.storage().read_world_file("orvik.damaged"), damaged);

    game.log().clear_journal();
    EXPECT_FALSE(o->team(player("ann").object(), "green"));
    EXPECT_FALSE(game.log().contains("damaged"));  // told once
    EXPECT_EQ(game.storage().read_world_file("orvik.damaged"), damaged);
    EXPECT_FALSE(game.storage().read_world_file("orvik.damaged.2"));
    const Value stored = o->load("team_player");
    ASSERT_TRUE(stored.is_table());
    EXPECT_EQ(stored.table()->size(), 3u);
    EXPECT_EQ(stored.table()->get("ann"), Value("green"));

    // Damaged again later: that text is kept too, beside the first.
    ASSERT_TRUE(game.storage().write_world_file("orvik", "team_player"));
    EXPECT_TRUE(o->load("team_player").is_nil());
    EXPECT_EQ(game.storage().read_world_file("orvik.damaged.2"), "team_player");
    EXPECT_EQ(game.storage().read_world_file("orvik.damaged"), damaged);
}

TEST(WorldFileOnDisk, UnreadableFileIsNeverWrittenOver) {
    testutil::TempDir dir("orvik-world");
    engine::Game game(engine::GameOptions{.world_dir = dir.path() / "w", .seed = 1});
    game.map().set_generator({});
    ASSERT_TRUE(game.packages().load({"orvik"}));
    Orvik* o = game.table<Orvik>("orvik");
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->save("a", table({{"x", 1}})));
    const auto path = game.storage().world_file("orvik");
    EXPECT_EQ(*engine::read_file(path), "a=x 1*?");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // exists, but cannot be read as a file
    EXPECT_FALSE(o->save("b", table({{"y", 2}})));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// An entity kind that is not a bot, with the fields the team query reads.
class Critter : public engine::Entity {
public:
    Value team_field, type_field;
    Value field(std::string_view name) const override {
        if (name == "team") return team_field;
        if (name == "type") return type_field;
        return {};
    }
    bool set_field(std::string_view name, Value v) override {
        if (name != "team") return false;
        team_field = std::move(v);
        return true;
    }
};

TEST_F(WorldFileTest, TeamOfEveryKindOfObject) {
    engine::EntityKind k;
    k.make = [] { return std::make_unique<Critter>(); };
    ASSERT_TRUE(game.objects().register_entity("t:critter", k));
    auto critter = [&](Value team_v, Value type_v) {
        ObjectRef obj = add("t:critter");
        auto* c = obj.entity_as<Critter>();
        c->team_field = team_v;
        c->type_field = type_v;
        return obj;
    };
    ObjectRef gone = add();
    gone.remove();
    kind({.name = "red", .team = "red"});
    struct Case {
        const char* what;
        ObjectRef obj;
        std::optional<std::string> want;
    } cases[] = {
        {"player without entry", player().object(), "Dav"},
        {"bot", add("t:red"), "red"},
        {"entity with a team", critter("wolves", "animal"), "wolves"},
        {"entity with a type only", critter(Value(), "animal"), "animal"},
        {"entity with neither", critter(Value(), Value()), ""},
        {"gone object", gone, std::nullopt},
        {"no object", ObjectRef(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(o->team(c.obj), c.want) << c.what;
    // Changing: any entity takes the field; a new team that is not a text changes nothing.
    ObjectRef c = critter(Value(), Value());
    EXPECT_FALSE(o->team(c, "blue"));
    EXPECT_EQ(o->team(c), "blue");
    EXPECT_EQ(o->team(c, 5), "");
    EXPECT_EQ(o->team(c), "blue");
}

TEST_F(WorldFileTest, GeneratedNamesHaveTheirLengthAndNeverReadAsNumbers) {
    for (int i = 0; i < 500; ++i) {
        const std::string name = o->genname();
        ASSERT_GE(name.size(), 3u);
        ASSERT_LE(name.size(), 15u);
        for (char ch : name) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << name;
        ASSERT_FALSE(engine::parse_number(name)) << name;
    }
}

}  // namespace
}  // namespace orvik::test
