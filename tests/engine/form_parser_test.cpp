/*
 * Turns formspec text into elements, and elements into the fields a client would send back, with
 * plain strings in and plain values out. Escaping comes first, since the parser splits on the same
 * separators that the escape function protects. The parser tests then cover a broad well-formed
 * form, a table of damaged ones and random strings. Submissions are built last from parsed
 * elements, so they depend on the defaults and selections the parser stored.
 */
#include "engine/form_parser.hpp"

#include <gtest/gtest.h>

#include <random>

namespace engine {
namespace {

// Each row is checked in both directions. Only backslash, brackets, comma and semicolon gain a
// backslash here; the ${text} placeholder and the colour escape pass through unchanged.
TEST(FormEscape, EscapesTheSeparatorsAndRoundTrips) {
    struct Case {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a,b;c", "a\\,b\\;c"},
        {"[x]", "\\[x\\]"},
        {"back\\slash", "back\\\\slash"},
        {"\\", "\\\\"},
        {"${text}", "${text}"},
        {"\x1b(c@#ff0000)red\b", "\x1b(c@#ff0000)red\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formspec_escape(c.plain), c.escaped) << c.plain;
        EXPECT_EQ(formspec_unescape(c.escaped), c.plain) << c.escaped;
    }
    // A lone backslash at the end is kept, not lost.
    EXPECT_EQ(formspec_unescape("ab\\"), "ab\\");
}

TEST(FormEscape, AnEscapedTextStaysOneArgumentOfOneElement) {
    // Unescaped, this text would close the field, add an exit button and open a label. Its final
    // backslash would also swallow the bracket that ends the field. Escaped, all of it must come
    // back as the field's default text.
    std::string hostile = "x];button_exit[0,0;1,1;steal;Steal];label[0,0;\\";
    auto els = parse_formspec("size[8,2]field[0,0;4,1;text;Text;" + formspec_escape(hostile) + "]");
    ASSERT_EQ(els.size(), 2u);
    EXPECT_EQ(els[1].type, "field");
    EXPECT_EQ(els[1].default_text, hostile);
    EXPECT_TRUE(buttons(els).empty());
}

TEST(FormEscape, ColourEscapesTakeOnlyPlainColours) {
    // The closing escape sets the colour to white; it does not restore whatever colour was in
    // force before the text.
    EXPECT_EQ(colorize("#FF0", "Hi"), "\x1b(c@#FF0)Hi\x1b(c@#FFFFFF)");
    EXPECT_EQ(colorize("yellow", "Hi"), "\x1b(c@yellow)Hi\x1b(c@#FFFFFF)");
    EXPECT_EQ(background_escape("pink"), "\x1b(b@pink)");
    // A closing parenthesis in the colour would end the escape early and let the rest through as
    // text or as another escape. For a refused colour colorize returns the bare text, while
    // background_escape returns nothing.
    for (const char* bad : {"", "#12345", "#GGGGGG", "red)x", "#FFF)\x1b(c@#000"}) {
        EXPECT_EQ(colorize(bad, "Hi"), "Hi") << bad;
        EXPECT_EQ(background_escape(bad), "") << bad;
    }
}

TEST(FormParser, ReadsTheElementsPackagesWrite) {
    auto els = parse_formspec(
        "size[8,9]"
        "label[0.5,1;Hello\\, world]"
        "button[1,2;3,1;go;Go]"
        "button_exit[1,3;3,1;done;Done]"
        "image_button[5,1.5;6,2.5;btn_def.png;btn_adventure;;true;false;btn_put.png]"
        "item_image_button[0,4;1,1;default:stone;item_default:stone;Stone]"
        "field[1,5;4,1;name;Name;Bob]"
        "field[single;Only;x]"
        "pwdfield[1,6;4,1;pw;Password]"
        "textarea[1,7;4,2;;Read only;Some text]"
        "dropdown[1,8;3;colour;red,green,blue\\,ish;2]"
        "list[nodemeta:1,2,3;main;0,0.3;8,4;8]"
        "listring[current_player;main]"
        "listring[]"
        "tooltip[name;Your name]"
        "table[0,0;4,4;tbl;a,b,c;3]"
        "checkbox[0,0;chk;Check;true]"
        "background[0,0;8,9;bg.png;true]"
        "image[0,0;1,1;default_bookshelf_slot.png]");
    // Elements keep the order of the text, starting with size at index 0, and the checks below
    // address them by that index.
    ASSERT_EQ(els.size(), 19u);
    // Text-like properties are compared by table. Index 7 is the short form of field with no
    // position or size, whose name is therefore its first argument.
    struct Want {
        size_t i;
        const char* type;
        const char* name;
        const char* label;
        const char* text;
    } wants[] = {
        {1, "label", "", "Hello, world", ""},   {2, "button", "go", "Go", ""},
        {3, "button_exit", "done", "Done", ""}, {4, "image_button", "btn_adventure", "", ""},
        {5, "item_image_button", "item_default:stone", "Stone", ""},
        {6, "field", "name", "Name", "Bob"},    {7, "field", "single", "Only", "x"},
        {8, "pwdfield", "pw", "Password", ""},  {9, "textarea", "", "Read only", "Some text"},
        {14, "tooltip", "name", "", "Your name"},
    };
    for (const auto& w : wants) {
        const FormElement& e = els[w.i];
        EXPECT_EQ(e.type, w.type) << w.i;
        EXPECT_EQ(e.name, w.name) << w.i;
        EXPECT_EQ(e.label, w.label) << w.i;
        EXPECT_EQ(e.default_text, w.text) << w.i;
    }
    EXPECT_TRUE(els[0].has_size);
    EXPECT_EQ(els[0].w, 8);
    EXPECT_EQ(els[0].h, 9);
    EXPECT_TRUE(els[3].exit);
    EXPECT_FALSE(els[2].exit);
    EXPECT_EQ(els[4].x, 5);
    EXPECT_EQ(els[4].y, 1.5);
    EXPECT_EQ(els[4].w, 6);
    EXPECT_EQ(els[4].texture, "btn_def.png");
    // The empty label before the two flags still takes up its place; if empty arguments were
    // skipped, this texture would be read from the wrong position.
    EXPECT_EQ(els[4].pressed_texture, "btn_put.png");
    EXPECT_EQ(els[5].item, "default:stone");
    // An escaped comma does not separate entries, so the third one is "blue,ish" with the
    // backslash removed.
    EXPECT_EQ(els[10].items, (std::vector<std::string>{"red", "green", "blue,ish"}));
    EXPECT_EQ(els[10].selected, 2);
    EXPECT_EQ(els[11].location, "nodemeta:1,2,3");
    EXPECT_EQ(els[11].list, "main");
    EXPECT_EQ(els[11].start_index, 8);
    EXPECT_EQ(els[11].w, 8);
    EXPECT_EQ(els[11].h, 4);
    EXPECT_EQ(els[12].location, "current_player");
    EXPECT_EQ(els[12].list, "main");
    // Empty brackets mean no arguments at all, not one empty argument.
    EXPECT_TRUE(els[13].args.empty());
    EXPECT_EQ(els[15].items, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(els[15].selected, 3);
    // A checkbox keeps its state in the same selected number that drop-downs use for their entry:
    // true becomes 1.
    EXPECT_EQ(els[16].selected, 1);
    EXPECT_EQ(els[17].texture, "bg.png");
    EXPECT_EQ(elements_of(els, "listring").size(), 2u);

    // What a submission may carry: buttons, text inputs (not the read-only area), the drop-down.
    std::vector<std::string> names;
    for (auto* b : buttons(els)) names.push_back(b->name);
    // The button helper gathers all four button kinds, including exit, image and item image
    // buttons, in form order.
    EXPECT_EQ(names, (std::vector<std::string>{"go", "done", "btn_adventure", "item_default:stone"}));
    names.clear();
    for (auto* f : text_fields(els)) names.push_back(f->name);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "single", "pw"}));
    EXPECT_NE(find_element(els, "colour"), nullptr);
    EXPECT_EQ(find_element(els, "nothing"), nullptr);
}

// Damage must cost as little as possible: a bracket without a name before it yields nothing, while
// a named element counts even when its arguments are missing, malformed or cut off.
TEST(FormParser, DamagedTextsNeverBreakIt) {
    struct Case {
        const char* text;
        size_t elements;
    } cases[] = {
        {"", 0},
        {"no elements at all", 0},
        {"[]]]][[[", 0},
        {"size[", 1},
        {"button[1,2", 1},                        // unterminated: read to the end
        {"button[]", 1},                          // no arguments
        {"button[a,b;c;;]", 1},                   // numbers that are not numbers
        {"dropdown[1,1;2;dd;;99999999999]", 1},   // empty entries, absurd index
        {"size[8,9]\n  label[0,0;x]\n", 2},       // blanks between elements
        {"stray]text label[0,0;x]", 1},           // text outside elements
        {"unknown_thing[1;2,3;\\;]", 1},
        {"field[0,0;1,1;f;L;ends with \\", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_formspec(c.text).size(), c.elements) << c.text;

    auto unknown = parse_formspec("unknown_thing[1;2,3;\\;]");
    EXPECT_EQ(unknown[0].type, "unknown_thing");
    // An unknown type is split at semicolons only, so "2,3" stays whole. args holds the unescaped
    // text and raw_args the text as written, which shows in the last argument.
    EXPECT_EQ(unknown[0].args, (std::vector<std::string>{"1", "2,3", ";"}));
    EXPECT_EQ(unknown[0].raw_args, (std::vector<std::string>{"1", "2,3", "\\;"}));
    auto junk = parse_formspec("button[a,b;c;;]");
    // Neither "a" nor "b" is a number, so the coordinate falls back to 0 and the element is kept.
    EXPECT_EQ(junk[0].x, 0);
    EXPECT_FALSE(junk[0].has_size);  // "c" is not a size

    // Random bytes: no crash, whatever comes out.
    std::mt19937 rng(7);
    // Mostly separators and backslashes, so that short strings hit the parser's branches often.
    // The fixed seed makes a failure repeatable.
    const char alphabet[] = "[];,\\ab1.-$";
    for (int n = 0; n < 2000; ++n) {
        std::string s;
        int len = int(rng() % 40);
        // The array's size includes the terminating zero, hence the minus one. Lengths run from 0
        // to 39, so empty strings occur too.
        for (int i = 0; i < len; ++i) s += alphabet[rng() % (sizeof(alphabet) - 1)];
        (void)parse_formspec(s);
    }
}

TEST(FormSubmission, SendsWhatAClientWould) {
    auto els = parse_formspec(
        "field[0,0;1,1;name;Name;Bob]textarea[0,1;1,1;notes;;line]dropdown[0,2;2;dd;a,b,c;2]"
        "dropdown[0,3;2;ix;a,b;2;true]checkbox[0,4;chk;C;false]"
        "button[0,5;1,1;ok;OK]button_exit[0,6;1,1;bye;Bye]");
    auto plain = form_submission(els, "ok");
    // Untouched inputs send their defaults. Both drop-downs have entry 2 selected, counted from 1:
    // dd sends the text "b", while ix has the extra true argument and sends the index "2". The
    // pressed button sends its label and the other button is absent.
    EXPECT_EQ(plain, (FormFields{{"name", "Bob"}, {"notes", "line"}, {"dd", "b"}, {"ix", "2"}, {"chk", "false"},
                                 {"ok", "OK"}}));
    auto leaving = form_submission(els, "bye", {{"name", "Alice"}});
    EXPECT_EQ(leaving.at("name"), "Alice");
    EXPECT_EQ(leaving.at("bye"), "Bye");
    // Pressing an exit button adds quit by itself; the plain button above did not.
    EXPECT_EQ(leaving.at("quit"), "true");
    // With no button named, the last argument stands for closing the form: quit is sent but no
    // button field.
    auto closed = form_submission(els, "", {}, true);
    EXPECT_EQ(closed.count("ok"), 0u);
    EXPECT_EQ(closed.at("quit"), "true");
}

}  // namespace
}  // namespace engine
