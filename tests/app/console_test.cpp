// The terminal front of forms and the console of a running world, on an in-memory game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/voxelgame/console.hpp"
#include "app/voxelgame/front.hpp"
#include "engine/chat.hpp"
#include "engine/entity.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"

namespace {

using voxelgame::Console;
using voxelgame::FormAnswer;
using voxelgame::FormView;

// Checks the text front of forms on its own, then the parser for typed answers, then the console
// on a small in-memory world. The console tests send each line through the fixture's run, which
// empties the shared stream, executes the line, keeps the result in last_result and returns what
// was printed. Later looks at the stream therefore see just the latest command. World, inventory
// and game time carry over from one command to the next within a test, so the order of commands
// matters, while each test starts from a new fixture.
TEST(FormView, ChoicesAreNumberedButtonsNamedByWhatTheyMean) {
    // Each button takes its name from a different source. The first has an empty label, so its
    // element name "btn_go_home" is used, without the "btn_" and with a capital: "Go home".
    FormView view(
        "size[8,4]label[0,0;Pick one]image_button[0,1;2,1;a.png;btn_go_home;]button[2,1;2,1;btn_b;Go on]"
        "field[0,2;4,1;who;Name;ann]item_image_button[0,3;1,1;t:stone;take;]"
        "image_button[3,3;1,1;s.png;sun;]tooltip[sun;Set time to day]button[4,3;1,1;find;?]"
        "tooltip[find;Search]image_button[5,3;1,1;blank.png;;]");
    // The label, the field and the two tooltips take no number; the six kinds of button elements
    // are numbered in the order they appear.
    ASSERT_EQ(view.choice_count(), 6u);
    struct Row {
        size_t n;
        const char* name;
    };
    // A label, a tooltip (with the label when both), the item an item button shows, else the
    // element's name made readable.
    for (Row r : {Row{1, "Go home"}, Row{2, "Go on"}, Row{3, "t:stone"}, Row{4, "Set time to day"},
                  Row{5, "? - Search"}, Row{6, "(unnamed)"}})
        EXPECT_EQ(view.choice_name(r.n), r.name) << r.n;
    std::string text = view.render();
    // The line end after choices 3 and 6 shows that nothing follows them: choice 6 has no element
    // name, so it gets no name in brackets.
    for (const char* expect :
         {"Pick one", "1) Go home (btn_go_home)", "2) Go on (btn_b)", "field who \"Name\": \"ann\"",
          "3) t:stone (take)\n", "4) Set time to day (sun)", "6) (unnamed)\n"})
        EXPECT_NE(text.find(expect), std::string::npos) << expect << "\n" << text;

    std::string error;
    // 0 and 7 lie just outside the six choices, and the error states the range that is accepted.
    for (long bad : {0L, 7L, -1L}) {
        EXPECT_FALSE(view.press(bad, &error)) << bad;
        EXPECT_NE(error.find("1 to 6"), std::string::npos);
    }
    EXPECT_FALSE(view.set("nope", "x", &error));
    ASSERT_TRUE(view.set("who", "bob"));
    auto fields = view.press(2);
    ASSERT_TRUE(fields);
    // A press sends the pressed button with its label and the present value of each field, here
    // "bob" in place of the default "ann". Buttons that were not pressed are left out.
    EXPECT_EQ(*fields, (engine::FormFields{{"btn_b", "Go on"}, {"who", "bob"}}));
    // Quitting sends the field values too, with "quit" where the button would be. The earlier
    // press did not use the view up.
    EXPECT_EQ(view.quit(), (engine::FormFields{{"quit", "true"}, {"who", "bob"}}));
}

TEST(FormView, ColourEscapesAreNotPrinted) {
    EXPECT_EQ(voxelgame::plain_text(engine::colorize("#FFFF00", "1") + " / 3"), "1 / 3");
    // The literal is split after \x1b because a hex escape takes every hex digit that follows, and
    // "Eb" would be read as part of it. An escape with a plain letter loses that letter, one with
    // brackets goes up to the closing bracket, and an unclosed one swallows the rest, which leaves
    // "abc".
    EXPECT_EQ(voxelgame::plain_text("a\x1b"
                                    "Eb\x1b(T@x)c\x1b(unterminated"),
              "abc");
    EXPECT_EQ(FormView("label[0,0;" + engine::colorize("red", "Hot") + "]").render(),
              "  Hot\n  (no choices)\n");
}

TEST(FormView, EachTabOfATabHeaderIsAChoiceThatSendsItsNumber) {
    FormView view("tabheader[0,0;tabs;Crafting,All;1;true;false]field[0,1;2,1;q;;x]button[0,2;1,1;go;Go]");
    // The two tabs and the button make three choices; the field is none.
    ASSERT_EQ(view.choice_count(), 3u);
    EXPECT_EQ(view.choice_name(2), "Tab \"All\"");
    std::string text = view.render();
    EXPECT_NE(text.find("1) Tab \"Crafting\" (shown)\n  2) Tab \"All\"\n"), std::string::npos) << text;
    // The value sent is the tab's own number within its header, as text. It equals the choice
    // number here because the tabs come first in the form.
    EXPECT_EQ(view.press(2), (engine::FormFields{{"q", "x"}, {"tabs", "2"}}));
    // Pressing an ordinary button does not send the tab header along.
    EXPECT_EQ(view.press(3), (engine::FormFields{{"go", "Go"}, {"q", "x"}}));
}

TEST(FormView, DropDownsAndCheckboxesTakeOnlyWhatTheyOffer) {
    // The drop-down starts at its first item, "stone", and the checkbox at false, so both expected
    // values at the end come from the accepted calls to set.
    FormView view("dropdown[0,0;3;kind;stone,wood;1]checkbox[0,1;loud;Loud;false]");
    std::string error;
    EXPECT_FALSE(view.set("kind", "gold", &error));
    EXPECT_TRUE(view.set("kind", "wood"));
    EXPECT_FALSE(view.set("loud", "maybe", &error));
    EXPECT_TRUE(view.set("loud", "true"));
    // The refused "gold" and "maybe" left no trace: the fields hold the last accepted values.
    EXPECT_EQ(view.quit(), (engine::FormFields{{"kind", "wood"}, {"loud", "true"}, {"quit", "true"}}));
    // Drop-downs and checkboxes are changed through set and have no choice number, so even 1 is
    // refused, with a message of its own instead of an empty range.
    EXPECT_FALSE(view.press(1, &error));
    EXPECT_EQ(error, "This form has no choices");
}

TEST(FormAnswerParse, ReadsNumbersSetAndQuit) {
    struct Row {
        const char* text;
        FormAnswer::Kind kind;
        long number;
        const char* field;
        const char* value;
    };
    using K = FormAnswer::Kind;
    // Outer spaces are dropped but those inside a value stay. "set name" is valid and gives an
    // empty value, while "set" alone names no field. A number must be the whole answer, so "2.5"
    // and "1 2" are invalid and not read as 2 or 1.
    const Row rows[] = {
        {"", K::show, 0, "", ""},
        {"  2 ", K::press, 2, "", ""},
        {"set name  two words ", K::set, 0, "name", "two words"},
        {"set name", K::set, 0, "name", ""},
        {"set", K::invalid, 0, "", ""},
        {"quit", K::quit, 0, "", ""},
        {"2.5", K::invalid, 0, "", ""},
        {"two", K::invalid, 0, "", ""},
        {"1 2", K::invalid, 0, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        FormAnswer a = voxelgame::parse_form_answer(r.text);
        EXPECT_EQ(a.kind, r.kind);
        EXPECT_EQ(a.number, r.number);
        EXPECT_EQ(a.field, r.field);
        EXPECT_EQ(a.text, r.value);
        // An error text is present exactly when the kind is invalid.
        EXPECT_EQ(a.error.empty(), r.kind != K::invalid);
    }
}

// Adds nothing to the base entity, so a punch on it meets the engine's default behaviour.
class Dummy : public engine::Entity {};

// A world with a stone floor, one registered entity kind and one joined player, whose console
// writes to a stream the tests can read.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::NodeDef stone;
        stone.name = "t:stone";
        stone.groups = {{"crumbly", 3}};
        game.registry().register_node(stone);
        ASSERT_TRUE(game.map().emerge_area({-16, -16, -16}, {16, 16, 16}));
        // The floor is nine by nine nodes at height 0, centred on the spawn point and inside the
        // area loaded just before.
        for (int x = -4; x <= 4; ++x)
            for (int z = -4; z <= 4; ++z) game.map().set_node({double(x), 0, double(z)}, {"t:stone"});
        engine::EntityKind kind;
        kind.initial_properties.hp_max = 10;
        kind.make = [] { return std::make_unique<Dummy>(); };
        game.objects().register_entity("t:dummy", kind);
        // Set before the player joins, so that the player starts over the middle of the floor.
        game.settings().set("static_spawnpoint", "0, 0.5, 0");
        ASSERT_TRUE(game.players().join("singleplayer").valid());
        // Made last, when the world and the player it is named for exist.
        console = std::make_unique<Console>(game, "singleplayer", out);
    }

    // Runs a line and returns what it printed.
    std::string run(const std::string& line) {
        // Without this the text of earlier commands would stay in the stream and could satisfy a
        // later search.
        out.str("");
        last_result = console->execute(line);
        return out.str();
    }
    // Dereferences the lookup without a check, which holds as long as the player that SetUp joined
    // stays in the game.
    engine::Player& me() { return *game.players().get("singleplayer"); }
    std::string node(engine::Vec3 p) { return game.map().get_node(p).name; }

    engine::Game game;
    std::ostringstream out;
    // Declared after the game and the stream it works on, so it is destroyed before them.
    std::unique_ptr<Console> console;
    // What execute returned for the latest line: true to go on, false once the console is told to
    // quit.
    bool last_result = true;
};

TEST_F(ConsoleTest, BadInputIsAnsweredAndChangesNothing) {
    struct Row {
        const char* line;
        const char* answer;
    };
    // Each row gives a line and a part of the answer it must get. The rows cover a missing
    // argument, an unknown name, a number out of range and text where a number belongs.
    const Row rows[] = {
        {"lok", "Unknown command \"lok\""},
        {"give", "Type: give ITEM [COUNT]"},
        {"give t:gold", "Unknown item \"t:gold\""},
        {"give air", "Unknown item \"air\""},
        {"give t:stone 0", "not a whole number from 1 to 65535"},
        {"give t:stone lots", "not a whole number"},
        {"wield 9", "from 1 to 8"},
        {"move 1 2", "Type: move DX DY DZ"},
        {"goto 1 2 north", "\"north\" is not a number"},
        {"goto 40000 0 0", "The world ends"},
        {"turn", "Type: turn YAW [PITCH]"},
        {"step -1", "from 1 to 1000000"},
        {"run 0", "more than 0"},
        {"punch 999", "There is no object 999"},
        {"form", "No form is open"},
        {"form 1", "No form is open"},
        {"help nothing", "No command \"nothing\""},
    };
    engine::Vec3 pos = me().get_pos();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_NE(run(r.line).find(r.answer), std::string::npos) << out.str();
        // A mistake is answered but does not end the session.
        EXPECT_TRUE(last_result);
    }
    // One look at the state after all rows is enough, since any row that had an effect would still
    // show here: an item given, a move made, time passed or a line said. The last check also shows
    // that the mistyped "lok" was not sent as chat.
    EXPECT_TRUE(me().inventory().is_empty("main"));
    EXPECT_EQ(me().get_pos(), pos);
    EXPECT_EQ(game.game_time(), 0);
    EXPECT_EQ(game.chat().lines_said(), 0u);
}

TEST_F(ConsoleTest, GivePlaceDigActLikeThePlayer) {
    EXPECT_NE(run("give t:stone 2").find("Gave 2 t:stone"), std::string::npos);
    EXPECT_NE(run("inv").find("main 1: t:stone 2"), std::string::npos);
    run("turn 0 90");  // look straight down at the floor
    EXPECT_NE(run("look").find("Pointing at node t:stone at (0, 0, 0)"), std::string::npos) << out.str();

    // The player points at the top of the floor node (0, 0, 0), so the new node goes into the air
    // above it, at (0, 1, 0).
    EXPECT_NE(run("place").find("(0, 1, 0): air -> t:stone"), std::string::npos) << out.str();
    // One of the two stones was used; digging it up again brings the count back to 2 below.
    EXPECT_EQ(me().inventory().get_stack("main", 1).count, 1);
    EXPECT_NE(run("dig").find("Dug t:stone at (0, 1, 0)"), std::string::npos) << out.str();
    EXPECT_EQ(node({0, 1, 0}), "air");
    EXPECT_EQ(me().inventory().get_stack("main", 1).count, 2);

    // The player still looks at the floor, so the refusal to place comes from the empty slot and
    // not from the lack of a target.
    EXPECT_NE(run("wield 2").find("Wielding slot 2: nothing"), std::string::npos);
    EXPECT_NE(run("place").find("You hold nothing to place"), std::string::npos);
    run("turn 0 -90");  // up into the air
    EXPECT_NE(run("dig").find("You point at no node"), std::string::npos);
}

TEST_F(ConsoleTest, PunchAndMoveAndTime) {
    engine::ObjectRef dummy = game.objects().add_entity({2, 1, 0}, "t:dummy");
    ASSERT_TRUE(dummy.valid());
    // Read before the punch to have something to compare with; the test asks for some loss, not
    // for a set amount.
    int hp = *dummy.get_hp();
    std::string id = std::to_string(dummy.id());
    EXPECT_NE(run("look").find(id + " t:dummy at (2, 1, 0)"), std::string::npos) << out.str();
    run("punch " + id);
    EXPECT_LT(*dummy.get_hp(), hp);

    run("goto 3 0.5 -2");
    EXPECT_EQ(me().get_pos(), (engine::Vec3{3, 0.5, -2}));
    // Unlike goto, move adds to the present place: 3 - 1 = 2 and -2 + 1 = -1, with the height
    // unchanged.
    run("move -1 0 1");
    EXPECT_EQ(me().get_pos(), (engine::Vec3{2, 0.5, -1}));
    // Three steps give 0.27 s, which is 0.09 s each. The commands before this one added no time.
    EXPECT_NE(run("step 3").find("Game time 0.27 s"), std::string::npos) << out.str();
    run("run 1");
    // run counts in seconds where step counts in steps: 0.27 + 1 = 1.27. The sum is built from
    // floating-point steps, hence the tolerance.
    EXPECT_NEAR(game.game_time(), 1.27, 1e-9);
}

TEST_F(ConsoleTest, FormsAreShownAndAnsweredThroughTheGame) {
    std::vector<engine::FormFields> received;
    game.forms().register_on_player_receive_fields(
        [&](engine::Actor&, const std::string& formname, const engine::FormFields& fields) {
            // Answers to other forms are ignored, so the vector counts answers to "t:ask" alone.
            if (formname == "t:ask") received.push_back(fields);
            return true;
        });
    // The form is opened by the game and not by a typed line, so run does not empty the stream
    // here. The console must print the form without being asked.
    out.str("");
    game.forms().show_formspec("singleplayer", "t:ask",
                               "size[4,3]label[0,0;Hello]field[0,1;3,1;who;Your name;bob]"
                               "button[0,2;2,1;ok;OK]button_exit[2,2;2,1;bye;Bye]");
    EXPECT_NE(out.str().find("Form \"t:ask\" opened"), std::string::npos);
    EXPECT_NE(out.str().find("1) OK (ok)"), std::string::npos) << out.str();

    // Setting a field changes the console's own view of the form. Nothing reaches the game until a
    // choice is pressed, which the empty vector confirms below.
    EXPECT_NE(run("form set who alice").find("who = \"alice\""), std::string::npos);
    EXPECT_NE(run("form set nobody x").find("no field \"nobody\""), std::string::npos);
    EXPECT_NE(run("form 7").find("No choice 7"), std::string::npos);
    EXPECT_TRUE(received.empty());
    run("form 1");
    ASSERT_EQ(received.size(), 1u);
    // The value set two commands earlier travels with the button, and "quit" is absent because a
    // plain button leaves the form open.
    EXPECT_EQ(received[0], (engine::FormFields{{"ok", "OK"}, {"who", "alice"}}));
    // Choice 2 is a button_exit, so the same kind of answer also closes the form: the handler gets
    // "quit", and the game no longer holds an open form.
    EXPECT_NE(run("form 2").find("Form \"t:ask\" closed"), std::string::npos) << out.str();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].count("quit"), 1u);
    EXPECT_FALSE(game.forms().open_form("singleplayer"));
}

TEST_F(ConsoleTest, ChatCommandsAndQuit) {
    // Two unknown words are taken as chat, where the single unknown word "lok" above was refused.
    EXPECT_NE(run("hello there").find("[chat] <singleplayer> hello there"), std::string::npos) << out.str();
    EXPECT_NE(run("say hi").find("<singleplayer> hi"), std::string::npos);
    run("/nosuchcommand now");
    // The plain line, the "say" line and the unknown slash command each count as a line said.
    EXPECT_EQ(game.chat().lines_said(), 3u);
    EXPECT_NE(run("help").find("Commands:"), std::string::npos);
    for (const auto& c : Console::commands()) EXPECT_NE(out.str().find(c.name), std::string::npos) << c.name;
    run("quit");
    EXPECT_FALSE(last_result);
}

}  // namespace
