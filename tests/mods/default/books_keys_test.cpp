// Books written, read page by page and copied; skeleton keys making keys; keys opening locks.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/default/books_keys.hpp"
#include "mods/default/fixture.hpp"

namespace default_::test {
namespace {

using engine::ItemStack;
using engine::Vec3;

// A book's data lives in the metadata of its item stack. The helpers therefore take the stack from
// the player's hand and put the result back, and a test reads title, owner and page from the
// wielded item. Using a book opens the form "default:book", and the fields submitted to that form
// save the book or turn its pages.
class BookTest : public DefaultTest {
protected:
    // Uses the wielded book (the form opens) and sends a save.
    void write(engine::Player& p, const std::string& title, const std::string& text) {
        // The form has to be open before the save is sent, because the submission answers it.
        use(p);
        game.forms().submit(p.name(), "default:book", {{"save", "Save"}, {"title", title}, {"text", text}});
    }
    void use(engine::Player& p) {
        // book_on_use is called directly, so the stack it returns must be put into the hand here.
        // Dropping it would lose changes made to the book while it was opened.
        p.set_wielded_item(book_on_use(game, p.get_wielded_item(), p));
    }
    // Gives back a copy, which stays valid when the next form replaces this one. An empty name
    // accepts the first element of the type. The result is nullopt both when no form is open and
    // when nothing matches.
    std::optional<engine::FormElement> element(engine::Player& p, const std::string& type,
                                               const std::string& name = "") {
        auto f = game.forms().open_form(p.name());
        if (!f) return std::nullopt;
        for (const auto& e : f->elements)
            if (e.type == type && (name.empty() || e.name == name)) return e;
        return std::nullopt;
    }
    std::string lines(int n, bool trailing_newline = false) {
        std::string s;
        // Newlines go between lines and not after the last, so n lines contain n - 1 of them. The
        // page count cases depend on this.
        for (int i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
        return trailing_newline ? s + "\n" : s;
    }
    std::string page_label(engine::Player& p) {
        auto f = game.forms().open_form(p.name());
        // A form must be open for the player: unlike element, this helper has no result for a
        // missing one. The rfind call from position 0 tests whether the label starts with "Page ".
        for (const auto& e : f->elements)
            if (e.type == "label" && e.label.rfind("Page ", 0) == 0) return e.label;
        return "";
    }
};

TEST_F(BookTest, PageCountFollowsTheLines) {
    struct Case {
        std::string text;
        int pages;
    };
    const Case cases[] = {
        {"", 1}, {lines(1), 1}, {lines(14), 1}, {lines(15), 2}, {lines(14, true), 2}, {lines(28), 2}, {lines(29), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(book_page_count(c.text), c.pages) << c.text;
}

TEST_F(BookTest, SavingWritesTheBookOrLeavesEverythingAlone) {
    engine::Player& ann = player("ann");
    // For a row with written false, hand_after equals the stack before the save: an empty title or
    // text must neither use up a blank book nor produce a written one.
    struct Case {
        const char* what;
        ItemStack wielded;
        std::string title, text;
        const char* hand_after;  // the wielded item text after, without metadata
        bool written;            // a written book with ann's text exists afterwards
    };
    const Case cases[] = {
        {"one blank book", ItemStack("default:book"), "Tales", "once upon", "default:book_written", true},
        {"three blank books", ItemStack("default:book 3"), "Tales", "once upon", "default:book 2", true},
        {"empty title", ItemStack("default:book"), "", "once upon", "default:book", false},
        {"empty text", ItemStack("default:book"), "Tales", "", "default:book", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot 2 is read below, so a written book left there by the case before would be taken for
        // a result of this one.
        ann.inventory().clear_list("main");
        wield(ann, c.wielded);
        write(ann, c.title, c.text);
        ItemStack hand = ann.get_wielded_item();
        // The stack is rebuilt from name and count alone, because its text form would otherwise
        // include the metadata.
        EXPECT_EQ(ItemStack(hand.name, hand.count).to_string(), c.hand_after);
        // A single blank book becomes the written one in the hand. From a stack of three, one is
        // used, two stay in the hand and the written book goes to slot 2. When nothing was
        // written, slot 2 is empty, which the check below relies on.
        const ItemStack written = hand.name == "default:book_written" ? hand : ann.inventory().get_stack("main", 2);
        if (!c.written) {
            EXPECT_TRUE(written.empty());
            continue;
        }
        ASSERT_EQ(written.name, "default:book_written");
        EXPECT_EQ(written.meta.get_string("title"), "Tales");
        EXPECT_EQ(written.meta.get_string("owner"), "ann");
        EXPECT_EQ(written.meta.get_string("description"), "\"Tales\" by ann");
        EXPECT_EQ(written.meta.get_string("text"), "once upon");
        // Metadata values are strings, so the length of "once upon", 4 + 1 + 4 characters, is
        // stored as the text "9".
        EXPECT_EQ(written.meta.get_string("text_len"), "9");
        EXPECT_EQ(written.meta.get_string("page"), "1");
        EXPECT_EQ(written.meta.get_string("page_max"), "1");
    }

    // A non-book in hand: nothing written, nothing taken.
    wield(ann, ItemStack("default:stick 5"));
    // Using a stick opens no book form, so the form is shown by hand. The save must then be
    // refused because of the item in the hand, although the form name and the fields are right.
    game.forms().show_formspec("ann", "default:book", "field[title;;]textarea[0,0;1,1;text;;]button_exit[0,0;1,1;save;Save]");
    game.forms().submit("ann", "default:book", {{"save", "Save"}, {"title", "T"}, {"text", "x"}});
    EXPECT_EQ(ann.get_wielded_item().to_string(), "default:stick 5");
}

TEST_F(BookTest, NewBookThatDoesNotFitIsDroppedNotLost) {
    // The drop can only be observed as an entity, so a build without that entity skips the test
    // instead of failing it.
    if (!game.objects().entity_kind("__builtin:item")) GTEST_SKIP() << "no dropped-item entity in this build";
    engine::Player& ann = player("ann");
    // With these slots full, and two blank books still in the hand after the save, the written
    // book finds no free slot and has to land in the world.
    for (int i = 1; i <= 32; ++i) ann.inventory().set_stack("main", i, ItemStack("default:dirt 99"));
    wield(ann, ItemStack("default:book 3"));
    write(ann, "Tales", "once upon");
    EXPECT_EQ(ann.get_wielded_item().to_string(), "default:book 2");
    const std::vector<std::string> items = dropped();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(ItemStack(items[0]).name, "default:book_written");
}

TEST_F(BookTest, AuthorEditsAndOthersReadPageByPage) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    const std::string title = "A]b;c\\d";  // form syntax in the title must stay text
    const std::string text = lines(30);
    wield(ann, ItemStack("default:book"));
    write(ann, title, text);
    const ItemStack book = ann.get_wielded_item();
    ASSERT_EQ(book.meta.get_string("page_max"), "3");

    use(ann);
    const auto field = element(ann, "field", "title");
    ASSERT_TRUE(field) << "the author gets the edit form";
    EXPECT_EQ(field->default_text, title);
    const auto area = element(ann, "textarea", "text");
    ASSERT_TRUE(area);
    EXPECT_EQ(area->default_text, text);

    // Bob gets the same stack, whose owner field still says ann. That field, and not who holds the
    // book, decides between the edit form and the read form.
    wield(bob, book);
    use(bob);
    EXPECT_FALSE(element(bob, "field", "title")) << "others get the read form";
    const auto shown = element(bob, "table", "title");
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->items.size(), 2u);
    EXPECT_EQ(shown->items[1], title);
    EXPECT_EQ(page_label(bob), "Page 1 of 3");
    EXPECT_EQ(element(bob, "textarea")->default_text, lines(14) + "\n");

    // Next wraps after the last page, previous before the first; the page is kept in the book.
    const std::vector<std::pair<const char*, const char*>> turns = {
        {"book_next", "Page 2 of 3"}, {"book_next", "Page 3 of 3"}, {"book_next", "Page 1 of 3"},
        {"book_prev", "Page 3 of 3"}, {"book_prev", "Page 2 of 3"},
    };
    for (const auto& [button, label] : turns) {
        // The book is not used again between turns. The handler itself has to show the new page,
        // since page_label reads the form that is open.
        game.forms().submit("bob", "default:book", {{button, "x"}});
        EXPECT_EQ(page_label(bob), label) << button;
    }
    // The five turns go from 1 to 2, 3, 1, 3 and 2, and the last number is stored in the stack
    // that bob holds.
    EXPECT_EQ(bob.get_wielded_item().meta.get_string("page"), "2");
    EXPECT_EQ(element(bob, "textarea")->default_text, [&] {
        std::string s;
        for (int i = 15; i <= 28; ++i) s += "line " + std::to_string(i) + "\n";
        return s;
    }());

    // Bob cannot write into ann's book: his form has nothing to save, and a forged save is dropped.
    game.forms().submit("bob", "default:book", {{"save", "Save"}, {"title", "Mine"}, {"text", "now"}});
    EXPECT_EQ(bob.get_wielded_item().meta.get_string("owner"), "ann");
    EXPECT_EQ(bob.get_wielded_item().meta.get_string("title"), title);

    // Page turning needs a book with a page.
    wield(bob, ItemStack("default:stick"));
    game.forms().show_formspec("bob", "default:book", "button[0,0;1,1;book_next;>]");
    game.forms().submit("bob", "default:book", {{"book_next", ">"}});
    // The bare name shows that no page number was written into the stick's metadata.
    EXPECT_EQ(bob.get_wielded_item().to_string(), "default:stick");
}

TEST_F(BookTest, SavingAgainKeepsOtherFieldsAndResetsThePage) {
    engine::Player& ann = player("ann");
    wield(ann, ItemStack("default:book"));
    write(ann, "One", lines(20));
    // This is a copy, so the edited book has to be wielded again before the second save can see
    // the changes.
    ItemStack book = ann.get_wielded_item();
    book.meta.set_string("page", "2");
    // A field that the book code does not use itself. It survives only if saving updates the
    // existing metadata instead of building it anew.
    book.meta.set_string("colour", "red");
    wield(ann, book);
    write(ann, "Two", "short");
    book = ann.get_wielded_item();
    EXPECT_EQ(book.meta.get_string("title"), "Two");
    // The old text had 20 lines on 2 pages and the book stood on page 2. The new text has one
    // page, so keeping the number would point past the end.
    EXPECT_EQ(book.meta.get_string("page"), "1");
    EXPECT_EQ(book.meta.get_string("page_max"), "1");
    EXPECT_EQ(book.meta.get_string("colour"), "red");
}

TEST_F(BookTest, SavedTitleAndTextAreKeptAsSent) {
    engine::Player& ann = player("ann");
    wield(ann, ItemStack("default:book"));
    // The title mixes a newline, a control character and 200 further letters, and the text is
    // 20000 characters long, so any stripping or shortening on save would show.
    const std::string title = std::string("a\nb\x01") + std::string(200, 't'), text(20000, 'x');
    write(ann, title, text);
    const ItemStack book = ann.get_wielded_item();
    EXPECT_EQ(book.meta.get_string("title"), title);
    EXPECT_EQ(book.meta.get_string("text"), text);
    EXPECT_EQ(book.meta.get_string("text_len"), "20000");
    // Kept whole through the item text the inventory saves.
    EXPECT_EQ(ItemStack::parse(book.to_string())->meta.get_string("title"), title);
}

TEST_F(BookTest, OlderBookDataIsReadAsDataOnly) {
    engine::Player& ann = player("ann");
    struct Case {
        const char* what;
        std::string legacy;
        bool migrated;
    };
    // The older format is Lua source that returns a table. Literal values are taken over into
    // separate fields. A function call or an incomplete table yields no fields at all, and the
    // stored text must stay untouched.
    const Case cases[] = {
        {"a stored table", R"(return {owner = "bob", title = "Old", text = "l1\nl2", page = 1, page_max = 1})", true},
        {"code", R"(return os.execute("rm -rf /"))", false},
        {"damaged", R"(return {owner = "bob", title = )", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemStack book("default:book_written");
        book.meta.set_string("", c.legacy);
        // Two results are checked: the returned stack for the migrated fields, and the form that
        // opens for ann as a side effect.
        const ItemStack after = book_on_use(game, book, ann);
        if (c.migrated) {
            EXPECT_EQ(after.meta.get_string(""), "");
            EXPECT_EQ(after.meta.get_string("owner"), "bob");
            EXPECT_EQ(after.meta.get_string("page"), "1");
            // The table names bob as owner, so ann is a reader and her form has a page label. In
            // the other two cases no owner is found, and she gets the edit form instead.
            EXPECT_EQ(page_label(ann), "Page 1 of 1") << "a reader's form";
        } else {
            EXPECT_EQ(after.meta.get_string(""), c.legacy) << "left as it was";
            EXPECT_TRUE(element(ann, "field", "title")) << "an unwritten book";
        }
    }
}

TEST_F(BookTest, CopyingKeepsTheAuthorAndTheOriginal) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    wield(ann, ItemStack("default:book"));
    write(ann, "Tales", "once upon");
    const ItemStack original = ann.get_wielded_item();

    // An empty main list makes the crafted copy land in slot 1, where it is read below.
    bob.inventory().clear_list("main");
    bob.inventory().set_stack("craft", 2, ItemStack("default:book"));
    bob.inventory().set_stack("craft", 7, original);
    const ItemStack made = game.crafting().craft(bob);
    ASSERT_EQ(made.name, "default:book_written");
    const ItemStack copy = bob.inventory().get_stack("main", 1);
    // The whole metadata is compared, so the owner stays ann although bob did the crafting.
    EXPECT_EQ(copy.meta, original.meta);
    EXPECT_EQ(bob.inventory().get_stack("craft", 7), original) << "the original goes back";
    EXPECT_TRUE(bob.inventory().get_stack("craft", 2).empty()) << "the blank book is used";

    // Bob uses his copy: it is ann's book, so he reads it.
    wield(bob, copy);
    use(bob);
    EXPECT_FALSE(element(bob, "field", "title"));

    // Other crafts are untouched.
    bob.inventory().clear_list("main");
    bob.inventory().set_stack("craft", 7, ItemStack());
    bob.inventory().set_stack("craft", 1, ItemStack("default:paper"));
    // Slots count row by row through the 3 by 3 grid, so 1, 4 and 7 form its left column, where
    // the three sheets of paper make a blank book.
    bob.inventory().set_stack("craft", 4, ItemStack("default:paper"));
    bob.inventory().set_stack("craft", 7, ItemStack("default:paper"));
    EXPECT_EQ(game.crafting().craft(bob).to_string(), "default:book");
    // A craft without a written book in the grid must not gain any book data.
    EXPECT_TRUE(bob.inventory().get_stack("main", 1).meta.empty());
}

class KeyTest : public DefaultTest {
protected:
    const Vec3 kChest{2, 1, 0};
    // Ann places the chest and thereby becomes its owner, which the key tests build on: she may
    // make keys for it and bob may not. place_on takes the node below, so the chest ends up at
    // kChest.
    void SetUp() override {
        DefaultTest::SetUp();
        engine::Player& ann = player("ann");
        wield(ann, ItemStack("default:chest_locked"));
        place_on(ann, kChest - Vec3(0, 1, 0));
        ASSERT_EQ(at(kChest), "default:chest_locked");
    }
    void left_click(engine::Player& p, Vec3 pos) {
        // The player points at the top face: pos is the node aimed at, and the position one higher
        // is the free space in front of it.
        game.interact().use_item(p, engine::PointedThing::node(pos, pos + Vec3(0, 1, 0)));
    }
    void right_click(engine::Player& p, Vec3 pos) {
        game.interact().place_item(p, engine::PointedThing::node(pos, pos + Vec3(0, 1, 0)));
    }
};

TEST_F(KeyTest, SkeletonKeyMakesKeysWithTheLocksOneSecret) {
    engine::Player& ann = player("ann");
    // Two skeleton keys, so that both outcomes can be seen. The first click leaves one in the hand
    // and puts the new key into slot 2; the second click uses the last one, and the key takes its
    // place.
    wield(ann, ItemStack("default:skeleton_key 2"));
    left_click(ann, kChest);
    EXPECT_EQ(ann.get_wielded_item().to_string(), "default:skeleton_key") << "one is used";
    const ItemStack first = ann.inventory().get_stack("main", 2);
    ASSERT_EQ(first.name, "default:key");
    const std::string secret = first.meta.get_string("secret");
    EXPECT_TRUE(std::regex_match(secret, std::regex("^[0-9a-f]{16}$"))) << secret;
    EXPECT_EQ(first.meta.get_string("description"), "Key to ann's Locked Chest");
    // The chest stores the same secret as the key. The second click has to reuse this stored
    // value, or the first key would no longer fit the lock.
    EXPECT_EQ(game.map().find_meta(kChest)->get_string("key_lock_secret"), secret);

    left_click(ann, kChest);
    const ItemStack second = ann.get_wielded_item();
    EXPECT_EQ(second.name, "default:key") << "the last skeleton key turns into the key in the hand";
    EXPECT_EQ(second.meta.get_string("secret"), secret) << "the secret never changes";
    EXPECT_FALSE(game.log().contains(secret)) << "secrets are never logged";
}

TEST_F(KeyTest, SkeletonKeyIsKeptWhenRefusedOrAimedAtNothing) {
    engine::Player& bob = player("bob");
    // Taken before the click and compared as a difference, so violations counted earlier do not
    // matter.
    const uint64_t violations = game.protection().violation_count();
    wield(bob, ItemStack("default:skeleton_key"));
    left_click(bob, kChest);
    EXPECT_EQ(bob.get_wielded_item().to_string(), "default:skeleton_key");
    EXPECT_EQ(game.protection().violation_count(), violations + 1);
    const std::vector<std::string> said = game.chat().recent("bob");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "You do not own this chest.");
    // The owner check must come before a secret is made, so a refused click leaves none on the
    // chest.
    EXPECT_EQ(game.map().find_meta(kChest)->get_string("key_lock_secret"), "");

    left_click(bob, Vec3(0, kGround, 0));  // plain ground: no lock
    game.interact().use_item(bob, engine::PointedThing::nothing());
    EXPECT_EQ(bob.get_wielded_item().to_string(), "default:skeleton_key");
}

TEST_F(KeyTest, KeyRightClickRunsTheNodesActionUnlessSneaking) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    wield(ann, ItemStack("default:skeleton_key"));
    left_click(ann, kChest);
    const ItemStack key = ann.get_wielded_item();
    ASSERT_EQ(key.name, "default:key");

    // Bob does not own the chest, so it is the key in his hand that lets him open it.
    wield(bob, key);
    right_click(bob, kChest);  // the chest's own right-click, which accepts the key
    EXPECT_EQ(at(kChest), "default:chest_locked_open");
    // The node changes to its open form at once, but the form appears later, so game time has to
    // pass before it is checked. The same wait follows the quit, before the chest is closed again.
    game.run(0.3);
    EXPECT_EQ(game.forms().open_form("bob")->formname, "default:chest");
    game.forms().submit("bob", "default:chest", {{"quit", "true"}});
    game.run(0.3);
    EXPECT_EQ(at(kChest), "default:chest_locked");

    // Sneaking bypasses the chest's own right-click, so the action of the key runs instead. The
    // form name tells the two apart: default:chest before, default:chest_locked here.
    engine::PlayerControls sneak;
    sneak.sneak = true;
    bob.set_controls(sneak);
    right_click(bob, kChest);
    EXPECT_EQ(game.forms().open_form("bob")->formname, "default:chest_locked");
    EXPECT_EQ(bob.get_wielded_item(), key) << "the key stays as it was";

    // Unloaded space and nodes without a lock leave the key alone.
    right_click(bob, Vec3(0, 500, 0));
    right_click(bob, Vec3(0, kGround, 0));
    EXPECT_EQ(bob.get_wielded_item(), key);
}

}  // namespace
}  // namespace default_::test
