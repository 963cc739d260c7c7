/*
 * Pins down how item stacks are written as text and how they split, merge and wear out. Text tests
 * mostly go in a circle: parse, compare the fields, write, parse again. Stack operations run first
 * with nullptr in place of a registry, where the maximum is 99, then with definitions that set
 * their own. Throughout, the default empty stack stands for nothing, whether a count was zero, a
 * text was refused by the constructor or a tool broke.
 */
#include "engine/item.hpp"

#include <gtest/gtest.h>

#include "engine/registry.hpp"

namespace engine {
namespace {

// Values are given raw, without escapes. An empty value would leave no field, as set_string drops
// the field then.
ItemMeta meta_of(std::initializer_list<std::pair<std::string, std::string>> fields) {
    ItemMeta m;
    for (const auto& [k, v] : fields) m.set_string(k, v);
    return m;
}

// ---------------------------------------------------------------------------------------------
// Item texts

TEST(ItemText, ParsesAndWritesBack) {
    struct Case {
        const char* text;
        const char* name;
        int count, wear;
        // Metadata passes through two layers of escaping: the quoted text is undone first, then
        // the fields inside it. So \\= in the item text becomes \= and then a plain = within the
        // value, not a separator.
        ItemMeta meta;
        // The shortest form: count 1 and wear 0 are left out and blanks are trimmed, but metadata
        // forces both numbers to be written, since it is the fourth part.
        const char* written;
    } cases[] = {
        {"default:dirt", "default:dirt", 1, 0, {}, "default:dirt"},
        {"default:dirt 5", "default:dirt", 5, 0, {}, "default:dirt 5"},
        {"default:dirt 1", "default:dirt", 1, 0, {}, "default:dirt"},
        {"  default:dirt \t 7  ", "default:dirt", 7, 0, {}, "default:dirt 7"},
        {"default:pick_wood 1 300", "default:pick_wood", 1, 300, {}, "default:pick_wood 1 300"},
        {"default:pick_wood 1 0", "default:pick_wood", 1, 0, {}, "default:pick_wood"},
        {"nosuch:thing 65535 65535", "nosuch:thing", 65535, 65535, {}, "nosuch:thing 65535 65535"},
        {"default:book_written 1 0 \"owner=sam;title=My \\\"best\\\" book\"", "default:book_written", 1, 0,
         meta_of({{"owner", "sam"}, {"title", "My \"best\" book"}}),
         "default:book_written 1 0 \"owner=sam;title=My \\\"best\\\" book\""},
        {"key 2 0 \"secret=a\\\\=b\\\\;c\\\\\\\\d\\\\x0A\"", "key", 2, 0, meta_of({{"secret", "a=b;c\\d\n"}}),
         "key 2 0 \"secret=a\\\\=b\\\\;c\\\\\\\\d\\\\x0A\""},
        {"", "", 0, 0, {}, ""},
        {"default:dirt 0", "", 0, 0, {}, ""},
    };
    for (const auto& c : cases) {
        auto st = ItemStack::parse(c.text);
        // Parsing "" or a count of 0 succeeds and gives an empty stack, which is different from a
        // refusal. The check must stop the test here because st is dereferenced next.
        ASSERT_TRUE(st) << c.text;
        EXPECT_EQ(st->name, c.name) << c.text;
        EXPECT_EQ(st->count, c.count) << c.text;
        EXPECT_EQ(st->wear, c.wear) << c.text;
        EXPECT_EQ(st->meta, c.meta) << c.text;
        EXPECT_EQ(st->to_string(), c.written) << c.text;
        EXPECT_EQ(ItemStack(st->to_string()), *st) << c.text;
    }
}

TEST(ItemText, MetadataOfAnyBytesRoundTrips) {
    std::string all;
    // The counter is an int because one of 8 bits could not reach 256 and the loop would not end.
    // Zero is skipped here and added separately to the value below.
    for (int c = 1; c < 256; ++c) all += char(c);
    ItemStack st("default:book_written", 1);
    st.meta.set_string("text", all + std::string(1, '\0') + "\"quoted\" \\ end");
    st.meta.set_string(all, "key of every byte");
    st.wear = 12;
    std::string text = st.to_string();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "item texts stay on one line";
    EXPECT_EQ(ItemStack(text), st);
}

TEST(ItemText, BadCountOrWearRefused) {
    // Both numbers end at 65535, so 65536 is refused in either place. Signs, fractions, hex
    // digits, unknown escapes and anything after the closing quote are refused as well.
    for (const char* bad : {"x -1", "x abc", "x 1.5", "x 1 -5", "x 1 65536", "x 65536", "x 99999999999",
                            "x 5 0x10", "x 1 0 \"unterminated", "x 1 0 \"a=b\" trailing", "x 1 0 \"bad \\q\"",
                            "x +3"}) {
        EXPECT_FALSE(ItemStack::parse(bad)) << bad;
        // The constructor cannot report a refusal as parse does; it gives an empty stack, with no
        // half-read name or count left in it.
        EXPECT_TRUE(ItemStack(bad).empty()) << bad;
        EXPECT_EQ(ItemStack(bad), ItemStack()) << bad;
    }
}

TEST(ItemText, LegacyMetadataIsKeptWhole) {
    // Metadata that is not in the field form (an older single text) is not lost: it sits under "".
    struct Case {
        const char* text;
        const char* legacy;
    } cases[] = {
        {"default:book 1 0 return {title=\"x\"}", "return {title=\"x\"}"},
        {"default:book 1 0 \"plain old text\"", "plain old text"},
        {"default:book 1 0 \"a=b=c\"", "a=b=c"},
    };
    for (const auto& c : cases) {
        ItemStack st(c.text);
        ASSERT_FALSE(st.empty()) << c.text;
        // The three texts fail as fields in different ways: no quotes around them, no = at all,
        // and one = too many. ItemMeta::deserialize alone would refuse the last two.
        EXPECT_EQ(st.meta.get_string(""), c.legacy) << c.text;
        EXPECT_EQ(ItemStack(st.to_string()), st) << c.text;
    }
}

TEST(ItemMeta, TypedFieldsAndDamagedTexts) {
    ItemMeta m;
    m.set_int("n", -42);
    m.set_float("f", 0.1);
    // The whole text must be a number: "12abc" reads as 0, not as 12.
    m.set_string("s", "12abc");
    EXPECT_EQ(m.get_int("n"), -42);
    // Exact equality is meant: the field must keep enough digits to give back the very same
    // double.
    EXPECT_EQ(m.get_float("f"), 0.1);
    EXPECT_EQ(m.get_int("s"), 0);
    EXPECT_EQ(m.get_int("missing"), 0);
    m.set_string("huge", "1.3e51");  // beyond int: as if absent
    EXPECT_EQ(m.get_int("huge"), 0);
    // Storing an empty string removes the field.
    m.set_string("n", "");
    EXPECT_FALSE(m.contains("n"));

    EXPECT_EQ(ItemMeta::deserialize(m.serialize()), m);
    EXPECT_EQ(ItemMeta::deserialize(""), ItemMeta());
    // In order: a second bare =, an unknown escape, no = at all, a hex escape that is too short or
    // has a wrong digit, a lone backslash at the end, and a raw line break.
    for (const char* bad : {"k=v=w", "k\\q=v", "novalue", "a=\\x4", "a=\\x4G", "a=b\\", "a=line\nbreak"})
        EXPECT_FALSE(ItemMeta::deserialize(bad)) << bad;
}

// ---------------------------------------------------------------------------------------------
// Stack operations (no registry: every item stacks to 99)

TEST(ItemStackOps, TakeAndPeek) {
    ItemStack st("default:dirt", 10);
    // peek shows what take would give but leaves the count alone, hence the 10 checked next.
    EXPECT_EQ(st.peek(3), ItemStack("default:dirt", 3));
    EXPECT_EQ(st.count, 10);
    EXPECT_EQ(st.take(3), ItemStack("default:dirt", 3));
    EXPECT_EQ(st.count, 7);
    EXPECT_TRUE(st.take(0).empty());
    EXPECT_TRUE(st.take(-2).empty());
    // Asking for more than there is gives the rest, and the emptied stack must equal a default
    // one, with no name left over.
    EXPECT_EQ(st.take(50), ItemStack("default:dirt", 7));
    EXPECT_EQ(st, ItemStack());
    EXPECT_TRUE(st.take().empty());
}

TEST(ItemStackOps, AddMergesOnlyTheSameKindUpToTheMaximum) {
    ItemStack st("default:dirt", 60);
    // 60 + 60 = 120: 99 stay and 21 come back. The return value is what did not fit, so an empty
    // result means all was taken in.
    EXPECT_EQ(st.add(ItemStack("default:dirt", 60), nullptr), ItemStack("default:dirt", 21));
    EXPECT_EQ(st.count, 99);
    EXPECT_EQ(st.add(ItemStack("default:dirt", 1), nullptr), ItemStack("default:dirt", 1));

    ItemStack worn("tool", 1, 5), fresh("tool", 1);
    // Different wear means nothing is merged and the whole added stack is returned.
    EXPECT_EQ(worn.add(fresh, nullptr), fresh);
    ItemStack book("book", 1);
    book.meta.set_string("title", "a");
    ItemStack other("book", 1);
    EXPECT_EQ(book.add(other, nullptr), other);

    ItemStack empty;
    ItemStack big("default:dirt", 150);
    // An empty stack takes on the added kind but still obeys the maximum: of 150, 99 stay and 51
    // return.
    EXPECT_EQ(empty.add(big, nullptr), ItemStack("default:dirt", 51));
    EXPECT_EQ(empty, ItemStack("default:dirt", 99));
    EXPECT_TRUE(empty.add(ItemStack(), nullptr).empty());
}

TEST(ItemStackOps, ConstructorNormalises) {
    EXPECT_EQ(ItemStack("x", 0), ItemStack());
    EXPECT_EQ(ItemStack("", 5), ItemStack());
    // Wear outside the range is moved to the nearest end instead of making the stack invalid.
    EXPECT_EQ(ItemStack("x", 1, 70000).wear, kMaxWear);
    EXPECT_EQ(ItemStack("x", 1, -3).wear, 0);
}

// ---------------------------------------------------------------------------------------------
// Wear

TEST(Wear, AddWearBreaksPastTheMaximum) {
    // 65535 is the last wear a tool survives: 65000 + 535 holds, one more breaks it. Negative wear
    // repairs and stops at 0. The last row would overflow a plain int sum and must still count as
    // broken.
    struct Case {
        int start, add;
        bool broke;
        int wear;
    } cases[] = {{0, 65535, false, 65535}, {0, 65536, true, 0}, {65000, 535, false, 65535},
                 {65000, 536, true, 0},     {100, -300, false, 0}, {10, 2147483647, true, 0}};
    for (auto c : cases) {
        ItemStack st("tool", 1, c.start);
        EXPECT_EQ(st.add_wear(c.add), c.broke) << c.start << "+" << c.add;
        EXPECT_EQ(st.wear, c.wear) << c.start << "+" << c.add;
        EXPECT_EQ(st.empty(), c.broke);
    }
    ItemStack none;
    // An empty stack has nothing to break, however large the wear.
    EXPECT_FALSE(none.add_wear(70000));
}

// Gives the number of the use that broke the tool, or -1 if it outlasts 100000 uses; the limit
// ends the loop for a wear of 0. The stack is a copy, so the caller's tool stays whole.
int uses_until_broken(ItemStack st, double per_use) {
    for (int n = 1; n <= 100000; ++n)
        if (st.add_wear(per_use)) return n;
    return -1;
}

TEST(Wear, ToolsLastTheirIntendedUses) {
    struct Case {
        double per_use;
        int uses;
    } cases[] = {
        // 65536 / uses: exact when uses divides 65536, one use more otherwise.
        {double(wear_per_use(1)), 1},   {double(wear_per_use(2)), 2},   {double(wear_per_use(256)), 256},
        {double(wear_per_use(3)), 4},   {double(wear_per_use(20)), 21}, {6000, 11},
        {65535.0 / 10, 10},             {65535.0 / 50, 50},             {65535.0 / 199, 200},
    };
    // Fractions are rounded at each use: 65535 / 10 = 6553.5 adds 6554, and ten of those pass
    // 65535. 65535 / 199 adds 329, so 199 uses reach 65471 and the 200th breaks it.
    for (auto c : cases) EXPECT_EQ(uses_until_broken(ItemStack("tool", 1), c.per_use), c.uses) << c.per_use;
    EXPECT_EQ(wear_per_use(0), 0);
    EXPECT_EQ(wear_per_use(-5), 0);
    // Rounded down: three uses add up to exactly 65535, which the tool survives, so it breaks at
    // the fourth.
    EXPECT_EQ(wear_per_use(3), 21845);

    ItemStack st("tool", 1);
    EXPECT_FALSE(st.add_wear(2.5));
    EXPECT_EQ(st.wear, 3);  // halves round up
    EXPECT_FALSE(st.add_wear(std::nan("")));
    EXPECT_EQ(st.wear, 3);
    // Far beyond what an int can hold, so the size must be dealt with before any conversion.
    EXPECT_TRUE(st.add_wear(1e30));
}

// ---------------------------------------------------------------------------------------------
// With a registry

struct WithRegistry : ::testing::Test {
    Registry reg;
    void SetUp() override {
        ItemDef ten;
        ten.name = "test:ten";
        ten.stack_max = 10;
        reg.register_craftitem(ten);
        ItemDef pick;
        pick.name = "test:pick";
        reg.register_tool(pick);
    }
};

TEST_F(WithRegistry, StackMaximumComesFromTheDefinition) {
    EXPECT_EQ(ItemStack("test:ten", 1).stack_max(reg), 10);
    EXPECT_EQ(ItemStack("test:pick", 1).stack_max(reg), 1);
    // Items without a definition still stack, up to the default of 99.
    EXPECT_EQ(ItemStack("nosuch:item", 1).stack_max(reg), 99);
    EXPECT_EQ(ItemStack("test:ten", 4).free_space(reg), 6);
    // A stack above its maximum, 14 of 10, has 0 free and not -4.
    EXPECT_EQ(ItemStack("test:ten", 14).free_space(reg), 0);
    EXPECT_TRUE(ItemStack("test:ten", 1).is_known(reg));
    EXPECT_FALSE(ItemStack("nosuch:item", 1).is_known(reg));
    EXPECT_TRUE(ItemStack().is_known(reg));

    ItemStack st("test:ten", 8);
    // 8 + 5 = 13, so 10 stay and 3 come back.
    EXPECT_EQ(st.add(ItemStack("test:ten", 5), reg), ItemStack("test:ten", 3));
    EXPECT_FALSE(st.item_fits(ItemStack("test:ten", 1), reg));
    ItemStack hand;
    // An empty hand also takes just one pick, because the limit belongs to the item.
    EXPECT_EQ(hand.add(ItemStack("test:pick", 2), reg), ItemStack("test:pick", 1));
    EXPECT_TRUE(ItemStack().item_fits(ItemStack("test:pick", 1), reg));
}

}  // namespace
}  // namespace engine
