/*
 * Drives Inventory through its public calls and compares whole lists as item texts, so a wrong
 * slot shows up by its place. A callback counts reported changes, and tests zero that counter
 * after their own preparation, just before the calls whose reports matter. Expected values go
 * through ItemStack's parser and equality, so a break there shows here too. The last test does
 * without the fixture and ties an inventory to a registry, where item definitions set the stack
 * limits instead of the plain 99.
 */
#include "engine/inventory.hpp"

#include <gtest/gtest.h>

#include "engine/registry.hpp"

namespace engine {
namespace {

struct InventoryTest : ::testing::Test {
    Inventory inv;
    int changes = 0;
    // The callback is attached before the list is sized, so the counter is zeroed last; otherwise
    // a report from set_size would leak into the counts of each test.
    void SetUp() override {
        inv.on_change = [this] { ++changes; };
        inv.set_size("main", 4);
        changes = 0;
    }
    // An empty slot gives "" and a count of one is left out, so "dirt" in an expected list means a
    // single dirt.
    std::vector<std::string> texts(const std::string& list) const {
        std::vector<std::string> out;
        for (const auto& s : inv.get_list(list)) out.push_back(s.to_string());
        return out;
    }
    using Texts = std::vector<std::string>;
};

TEST_F(InventoryTest, ListsAndSlots) {
    EXPECT_EQ(inv.get_size("main"), 4);
    EXPECT_TRUE(inv.is_empty("main"));
    EXPECT_TRUE(inv.is_empty("nosuch"));
    EXPECT_EQ(inv.get_size("nosuch"), 0);

    // Slots count from 1: in a list of four, 1 and 4 are the ends and 0 and 5 lie just outside.
    EXPECT_TRUE(inv.set_stack("main", 1, "a 2"));
    EXPECT_TRUE(inv.set_stack("main", 4, "b"));
    EXPECT_FALSE(inv.set_stack("main", 0, "c"));
    EXPECT_FALSE(inv.set_stack("main", 5, "c"));
    EXPECT_FALSE(inv.set_stack("nosuch", 1, "c"));
    // Two writes succeeded; the three refused ones must not report a change.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(inv.get_stack("main", 1), ItemStack("a 2"));
    // Reading outside the list gives an empty stack, unlike writing there, which is refused.
    EXPECT_TRUE(inv.get_stack("main", 0).empty());
    EXPECT_TRUE(inv.get_stack("main", 99).empty());
    EXPECT_FALSE(inv.is_empty("main"));

    EXPECT_TRUE(inv.set_size("main", 2));  // shrinking drops slot 4
    EXPECT_EQ(texts("main"), (Texts{"a 2", ""}));
    // Growing again adds empty slots at the end; what shrinking dropped does not come back.
    EXPECT_TRUE(inv.set_size("main", 3));
    EXPECT_EQ(texts("main"), (Texts{"a 2", "", ""}));
    EXPECT_FALSE(inv.set_size("main", -1));
    EXPECT_FALSE(inv.set_size("main", Inventory::kMaxListSize + 1));
    EXPECT_FALSE(inv.set_size("", 3));
    // The refused sizes, one below zero and one just past the limit, must leave the earlier size
    // in place.
    EXPECT_EQ(inv.get_size("main"), 3);

    EXPECT_TRUE(inv.set_width("main", 3));
    EXPECT_EQ(inv.get_width("main"), 3);
    EXPECT_FALSE(inv.set_width("nosuch", 3));
    EXPECT_FALSE(inv.set_width("main", -1));

    // set_list makes a list that did not exist and takes its size from the vector, empty middle
    // slot included.
    inv.set_list("craft", {ItemStack("x"), ItemStack(), ItemStack("y 3")});
    EXPECT_EQ(inv.list_names(), (Texts{"craft", "main"}));
    // Clearing empties the slots but keeps the list and its size. Setting size 0, or an empty
    // vector through set_list, removes the list itself.
    inv.clear_list("craft");
    EXPECT_EQ(inv.get_size("craft"), 3);
    EXPECT_TRUE(inv.is_empty("craft"));
    EXPECT_TRUE(inv.set_size("craft", 0));
    EXPECT_FALSE(inv.has_list("craft"));
    inv.set_list("main", {});
    EXPECT_FALSE(inv.has_list("main"));
}

TEST_F(InventoryTest, AddFillsMatchingStacksThenEmptySlots) {
    inv.set_list("main", {ItemStack("dirt 98"), ItemStack(), ItemStack("dirt 50"), ItemStack("stone")});
    changes = 0;
    // Slot 1 takes 1 (98 to 99) and slot 3 takes the other 4 (50 to 54). The empty slot 2 comes
    // earlier but must stay empty while a matching stack still has room.
    EXPECT_TRUE(inv.add_item("main", "dirt 5").empty());
    EXPECT_EQ(texts("main"), (Texts{"dirt 99", "", "dirt 54", "stone"}));
    // Two slots changed, yet one call makes one report.
    EXPECT_EQ(changes, 1);

    // Slot 3 takes 45 (54 to 99), then the empty slot 2 takes 99, so 200 - 45 - 99 = 56 come back.
    EXPECT_EQ(inv.add_item("main", "dirt 200"), ItemStack("dirt 56"));
    EXPECT_EQ(texts("main"), (Texts{"dirt 99", "dirt 99", "dirt 99", "stone"}));

    // Full: nothing changes and no change is reported.
    changes = 0;
    EXPECT_EQ(inv.add_item("main", "sand 3"), ItemStack("sand 3"));
    EXPECT_EQ(changes, 0);
    // With no such list the whole stack comes back as leftover, so the caller loses nothing.
    EXPECT_EQ(inv.add_item("nosuch", "sand 3"), ItemStack("sand 3"));
    EXPECT_TRUE(inv.add_item("main", ItemStack()).empty());
}

TEST_F(InventoryTest, DifferentWearOrMetadataNeverMerge) {
    // The numbers after the name are count, then wear. The two tools differ in wear alone, which
    // is enough to send the second to the empty slot.
    inv.set_list("main", {ItemStack("tool 1 100"), ItemStack()});
    EXPECT_TRUE(inv.add_item("main", "tool 1 200").empty());
    EXPECT_EQ(texts("main"), (Texts{"tool 1 100", "tool 1 200"}));

    ItemStack book("book");
    book.meta.set_string("title", "x");
    inv.set_list("main", {ItemStack("book"), ItemStack()});
    EXPECT_TRUE(inv.add_item("main", book).empty());
    EXPECT_EQ(inv.get_stack("main", 2), book);
}

TEST_F(InventoryTest, RoomForItemChangesNothing) {
    inv.set_list("main", {ItemStack("dirt 98"), ItemStack("stone")});
    changes = 0;
    // 98 + 1 just reaches 99. A second dirt would need another slot, and stone holds it; the
    // answer is no even though part of the stack would fit.
    EXPECT_TRUE(inv.room_for_item("main", "dirt 1"));
    EXPECT_FALSE(inv.room_for_item("main", "dirt 2"));
    EXPECT_FALSE(inv.room_for_item("main", "sand"));
    EXPECT_FALSE(inv.room_for_item("nosuch", "sand"));
    EXPECT_TRUE(inv.room_for_item("main", ItemStack()));
    EXPECT_EQ(texts("main"), (Texts{"dirt 98", "stone"}));
    EXPECT_EQ(changes, 0);
}

TEST_F(InventoryTest, ContainsSumsCountsOverTheList) {
    ItemStack book("book");
    book.meta.set_string("title", "x");
    inv.set_list("main", {ItemStack("dirt 3"), ItemStack("tool 1 50"), ItemStack("dirt 4"), book});
    // The two dirt stacks add up to 7, so 7 is found and 8 is not. Without match_meta a plain tool
    // matches the one with wear 50; with it, wear and metadata must both agree. An empty stack
    // counts as contained.
    struct Case {
        ItemStack want;
        bool match_meta, expected;
    } cases[] = {
        {ItemStack("dirt 7"), false, true}, {ItemStack("dirt 8"), false, false},
        {ItemStack("tool"), false, true},   {ItemStack("tool"), true, false},
        {ItemStack("tool 1 50"), true, true}, {book, true, true},
        {ItemStack("book"), true, false},   {ItemStack("sand"), false, false},
        {ItemStack(), false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inv.contains_item("main", c.want, c.match_meta), c.expected)
            << c.want.to_string() << " match_meta=" << c.match_meta;
    EXPECT_FALSE(inv.contains_item("nosuch", ItemStack("dirt")));
}

TEST_F(InventoryTest, RemoveTakesFromTheLastSlotBackwards) {
    inv.set_list("main", {ItemStack("dirt 3"), ItemStack("stone"), ItemStack("dirt 4"), ItemStack("dirt 2")});
    changes = 0;
    // Slot 4 gives its 2 and slot 3 gives 3 of its 4, which leaves a single dirt there; slot 1 is
    // not reached.
    EXPECT_EQ(inv.remove_item("main", "dirt 5"), ItemStack("dirt 5"));
    EXPECT_EQ(texts("main"), (Texts{"dirt 3", "stone", "dirt", ""}));
    EXPECT_EQ(changes, 1);
    // Too large a request is not refused: the 1 and the 3 still there come back as a stack of 4.
    EXPECT_EQ(inv.remove_item("main", "dirt 10"), ItemStack("dirt 4"));  // all there was
    EXPECT_EQ(texts("main"), (Texts{"", "stone", "", ""}));
    changes = 0;
    EXPECT_TRUE(inv.remove_item("main", "sand").empty());
    EXPECT_TRUE(inv.remove_item("nosuch", "dirt").empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(InventoryTest, RemoveKeepsWearAndHonoursAGivenKind) {
    ItemStack titled("book");
    titled.meta.set_string("title", "mine");
    // The titled book stands before the plain one, so a search from the back that ignored metadata
    // would take the wrong one.
    inv.set_list("main", {titled, ItemStack("book"), ItemStack("gun 1 500")});
    // The removed stack carries the wear of what was taken.
    EXPECT_EQ(inv.remove_item("main", "gun"), ItemStack("gun 1 500"));
    // Asking for a titled book leaves the plain one, even though it sits later.
    EXPECT_EQ(inv.remove_item("main", titled), titled);
    EXPECT_EQ(texts("main"), (Texts{"", "book", ""}));
}

TEST_F(InventoryTest, SerializeRoundTrip) {
    ItemStack book("default:book_written");
    book.meta.set_string("text", "line \"one\"\nline two\\");
    inv.set_list("main", {ItemStack("default:dirt 40"), ItemStack(), book, ItemStack("nosuch:thing 3 7")});
    inv.set_width("main", 2);
    // Quotes, a space and a line break in a list name test the escaping of names, as the book's
    // text tests that of item texts.
    inv.set_size("odd \"name\" \n", 2);
    inv.set_stack("odd \"name\" \n", 2, "x");
    // A list with nothing in it must still come back with its size.
    inv.set_size("empty", 3);

    Inventory back;
    int calls = 0;
    back.on_change = [&] { ++calls; };
    std::string err;
    ASSERT_TRUE(back.deserialize(inv.serialize(), &err)) << err << "\n" << inv.serialize();
    EXPECT_EQ(back, inv);
    EXPECT_EQ(back.get_width("main"), 2);
    EXPECT_EQ(back.get_stack("main", 3), book);
    // Several lists were read in, but the whole text counts as one change.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(back.serialize(), inv.serialize());

    // Reading replaces the contents instead of adding to them, so a valid text without lists
    // leaves an empty inventory.
    EXPECT_TRUE(back.deserialize("return {}"));
    EXPECT_TRUE(back.list_names().empty());
}

TEST_F(InventoryTest, DamagedTextIsRefusedAndChangesNothing) {
    inv.set_list("main", {ItemStack("dirt 5"), ItemStack("stone")});
    const std::string before = inv.serialize();
    // Grouped by what is wrong: the overall shape, a missing or impossible size or width, slot
    // keys outside 1 to size, entries that are no valid item text, list names that are not usable
    // strings, and last a function call and an unclosed brace.
    const char* bad[] = {
        "garbage",
        "return 5",
        "return {main = 5}",
        "return {main = {items = {}}}",
        "return {main = {size = 0}}",
        "return {main = {size = -2}}",
        "return {main = {size = 2.5}}",
        "return {main = {size = 1e9}}",
        "return {main = {size = 2, width = -1}}",
        "return {main = {size = 2, items = {[3] = 'dirt'}}}",
        "return {main = {size = 2, items = {[0] = 'dirt'}}}",
        "return {main = {size = 2, items = {['a'] = 'dirt'}}}",
        "return {main = {size = 2, items = {'dirt -4'}}}",
        "return {main = {size = 2, items = {5}}}",
        "return {main = {size = 2, items = 'dirt'}}",
        "return {[1] = {size = 2}}",
        "return {[''] = {size = 2}}",
        "return {main = {size = 2, items = {os.execute('x')}}}",
        "return {main = {size = 2, items = {'dirt'}}",
    };
    // The same inventory meets each text in turn, so comparing with the first serialization every
    // time shows which text left something behind.
    for (const char* text : bad) {
        changes = 0;
        std::string err;
        EXPECT_FALSE(inv.deserialize(text, &err)) << text;
        EXPECT_FALSE(err.empty()) << text;
        EXPECT_EQ(changes, 0) << text;
        EXPECT_EQ(inv.serialize(), before) << text;
    }
}

TEST(InventoryRegistry, StackMaximaFromTheRegistry) {
    Registry reg;
    ItemDef ten;
    ten.name = "test:ten";
    ten.stack_max = 10;
    reg.register_craftitem(ten);
    ItemDef pick;
    pick.name = "test:pick";
    // The pick sets no stack_max; the limit of one comes from being registered as a tool.
    reg.register_tool(pick);

    Inventory inv(&reg);
    inv.set_size("main", 3);
    // Three slots of 10 hold 30 of the 35.
    EXPECT_EQ(inv.add_item("main", "test:ten 35"), ItemStack("test:ten 5"));
    EXPECT_FALSE(inv.room_for_item("main", "test:pick"));
    inv.clear_list("main");
    // Each slot takes one pick, so 2 of the 5 are left over.
    EXPECT_EQ(inv.add_item("main", "test:pick 5"), ItemStack("test:pick 2"));
    EXPECT_EQ(inv.get_stack("main", 3), ItemStack("test:pick"));
}

}  // namespace
}  // namespace engine
