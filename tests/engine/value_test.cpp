/*
 * Pins down how engine values behave and how they turn into text and back: typed reads, table keys
 * and entry order, number text, and the `return ...` form that serialize writes and deserialize
 * reads. Nested tables are mostly built with tbl, and failed comparisons print through serialize,
 * so a fault there also shows up in the messages of other tests. The reading tests check both what
 * is accepted and that a refusal fills the error text, with ParseLimits capping depth, size and
 * item count. Tables are held by shared pointers, so a test that builds a cycle has to clear it
 * before it ends.
 */
#include "engine/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace engine {

// Readable failures: a value prints as its saved text.
static void PrintTo(const Value& v, std::ostream* os) { *os << serialize(v); }

namespace {

// Entries go in through set() in the order listed, so that order is also the insertion order the
// written-form tests depend on.
TablePtr tbl(std::initializer_list<std::pair<Value, Value>> entries) {
    auto t = Table::make();
    for (const auto& [k, v] : entries) t->set(k, v);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Value and Table

TEST(Value, TruthinessAndTypedReads) {
    // Just nil and false count as false here; zero and the empty string are true, as in Lua.
    EXPECT_FALSE(Value().truthy());
    EXPECT_FALSE(Value(false).truthy());
    EXPECT_TRUE(Value(0).truthy());
    EXPECT_TRUE(Value("").truthy());

    // Text converts when all of it, apart from blanks around it, is a number. "12abc" gives the
    // fallback instead of 12, and a boolean does not turn into 1.
    EXPECT_EQ(Value(" 12.5 ").as_number(-1), 12.5);
    EXPECT_EQ(Value("12abc").as_number(-1), -1);
    EXPECT_EQ(Value(true).as_number(-1), -1);
    EXPECT_EQ(Value(0.5).as_string(), "0.5");
    EXPECT_EQ(Value(true).as_string("x"), "x");
    // number() looks at the stored type and does not convert, unlike as_number(), so the text "1"
    // gives nothing.
    EXPECT_FALSE(Value("1").number());

    EXPECT_EQ(Value(Vec3{1, 2, 3}).as_vec(), (Vec3{1, 2, 3}));
    EXPECT_EQ(Value(tbl({{"x", 1}, {"y", 2}, {"z", -3}})).as_vec(), (Vec3{1, 2, -3}));
    // One component that is text, here y = "2", makes the whole read fail; no partial vector or
    // zero is returned.
    EXPECT_FALSE(Value(tbl({{"x", 1}, {"y", "2"}, {"z", 3}})).as_vec());
}

TEST(Value, TablesCompareDeeplyWhateverTheInsertionOrder) {
    Value a(tbl({{"a", 1}, {"n", tbl({{1, "x"}, {2, "y"}})}}));
    Value b(tbl({{"n", tbl({{2, "y"}, {1, "x"}})}, {"a", 1}}));
    EXPECT_EQ(a, b);
    // Changing one leaf of the nested table must make the outer tables differ, which shows that
    // the comparison goes down into them.
    b.table()->get("n").table()->set(2, "z");
    EXPECT_NE(a, b);
    EXPECT_NE(Value(1), Value("1"));
    // Equality does not see the sign of zero, so tests that care about it have to use signbit or
    // the text.
    EXPECT_EQ(Value(0.0), Value(-0.0));
}

TEST(Table, SetGetEraseKeepInsertionOrderAcrossTheIndex) {
    // 40 keys is past the point where lookups go through the index.
    Table t;
    for (int i = 0; i < 40; ++i) t.set("k" + std::to_string(i), i);
    // Storing nil removes the entry, the same as erase() does on the next line. The later set of
    // "k5" replaces the value in its place.
    t.set("k3", Value());
    t.erase("k20");
    t.set("k5", "five");
    t.set(Value(), 1);                                        // nil key ignored
    t.set(std::numeric_limits<double>::quiet_NaN(), 1);       // NaN key ignored
    // 40 entries less k3 and k20 leave 38; the nil and NaN keys add nothing.
    ASSERT_EQ(t.size(), 38u);
    EXPECT_FALSE(t.has("k3"));
    EXPECT_FALSE(t.has("k20"));
    EXPECT_EQ(t.get("k5"), Value("five"));
    EXPECT_EQ(t.get("k39"), Value(39));
    // Removal closes the gap: after k0, k1 and k2 comes k4 at position 3, and k39 ends at 37
    // rather than 39.
    EXPECT_EQ(*t.entries()[3].first.string(), "k4");
    EXPECT_EQ(*t.entries()[37].first.string(), "k39");
    // These entries moved down when k3 and k20 went, so an index still holding their old positions
    // would return the wrong values here.
    for (int i = 21; i < 40; ++i) EXPECT_EQ(t.get("k" + std::to_string(i)), Value(i)) << i;
}

// emplace_new is set() without the search: what set() refuses is still refused, and the index
// sees the entries it adds.
TEST(Table, EmplaceNewRefusesNothingAndKeepsTheIndex) {
    Table t;
    t.emplace_new(std::string_view("a"), Value());
    t.emplace_new(Value(), 1);
    t.emplace_new(std::numeric_limits<double>::quiet_NaN(), 1);
    // A null table pointer counts as nil, so this entry is dropped like the three above it.
    t.emplace_new(std::string_view("b"), TablePtr());
    EXPECT_TRUE(t.empty());
    for (int i = 0; i < 40; ++i) t.emplace_new("k" + std::to_string(i), double(i));
    t.emplace_new(std::string_view("pos"), Vec3{1, 2, 3});
    t.set("k35", "x");  // found through the index: replaced, not added
    // 40 numbered keys plus "pos" make 41. A 42nd entry would mean that set() missed k35 in the
    // index and added it twice.
    ASSERT_EQ(t.size(), 41u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(t.get("k" + std::to_string(i)), i == 35 ? Value("x") : Value(i)) << i;
    EXPECT_EQ(t.get("pos"), Value(Vec3{1, 2, 3}));
}

TEST(Table, ArrayLengthAndPush) {
    Table t;
    EXPECT_EQ(t.array_length(), 0u);
    t.push("a");
    t.push("b");
    t.set(4, "d");
    // The length is the unbroken run from key 1. With 1, 2 and 4 present it is 2, so the next push
    // fills key 3 and joins up with 4, giving 4.
    EXPECT_EQ(t.array_length(), 2u);
    t.push("c");
    EXPECT_EQ(t.array_length(), 4u);
    EXPECT_EQ(t.get(3), Value("c"));
    EXPECT_EQ(t.get(1.0), t.get(1));  // 1 and 1.0 are the same key
}

TEST(Table, CloneIsDeepAndKeepsCycles) {
    // One inner table sits under two keys, and the table then holds itself, so a clone has to
    // remember which tables it has already copied.
    auto inner = tbl({{"v", 1}});
    auto t = tbl({{"a", inner}, {"b", inner}});
    t->set("self", t);
    TablePtr c = t->clone();
    inner->set("v", 2);
    EXPECT_EQ(c->get("a").table()->get("v"), Value(1));
    EXPECT_EQ(c->get("a").table(), c->get("b").table());  // shared stays shared
    // The copy must point at itself; pointing back at t would tie the clone to the original.
    EXPECT_EQ(c->get("self").table(), c.get());
    t->set("self", Value());  // break the cycle so the test does not leak
    // The clone has a cycle of its own, separate from the one in t, so both need clearing.
    c->set("self", Value());
}

// ---------------------------------------------------------------------------------------------
// Number texts

TEST(Numbers, FormatAsScriptsPrint) {
    // This form keeps 14 significant digits, so 1/3 loses precision, while 123456789012 with its
    // 12 digits prints in full and 1e20 falls back to an exponent.
    struct Case {
        double in;
        const char* out;
    } cases[] = {{1, "1"}, {0.5, "0.5"}, {1e20, "1e+20"}, {0.1, "0.1"}, {1.0 / 3, "0.33333333333333"},
                 {-2, "-2"}, {123456789012, "123456789012"}};
    for (auto c : cases) EXPECT_EQ(format_number(c.in), c.out) << c.in;
}

TEST(Numbers, ExactFormatReadsBackEqual) {
    // These include the smallest positive double (5e-324) and a literal just above 2^53, which the
    // compiler already rounds to 9007199254740992.
    for (double d : {0.1, 1.0 / 3, 1e300, 5e-324, 9007199254740993.0, -123.456e-7, 2.5})
        EXPECT_EQ(parse_number(format_number_exact(d)), d) << format_number_exact(d);
    // Exact means enough digits to read back equal, not a fixed long count: 0.1 stays "0.1".
    EXPECT_EQ(format_number_exact(0.1), "0.1");
    EXPECT_EQ(format_number_exact(-0.0), "-0");
}

TEST(Numbers, ParseIsStrict) {
    // Hex takes a sign but no fraction or exponent, leading zeros stay decimal ("007" is 7), and a
    // value too small for a double becomes 0.
    struct Ok {
        const char* text;
        double value;
    } ok[] = {{"1", 1},          {" 12 ", 12},     {"-3.5", -3.5},   {"+2", 2},     {"1e3", 1000},
              {".5", 0.5},       {"5.", 5},        {"0x1F", 31},     {"-0X10", -16}, {"1E-2", 0.01},
              {"\t7\n", 7},      {"1e-400", 0},    {"007", 7}};
    for (auto c : ok) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
    // Overflow is refused although underflow is not: "1e400" fails while "1e-400" above reads as
    // 0. The words inf and nan are refused too, so text cannot bring them in by name.
    for (const char* bad : {"", " ", "abc", "1.2.3", "0x", "0x1.8", "0x1p3", "inf", "-inf", "nan", "1e",
                            "--1", "1 2", "1e400", ".", "-", "1,5", "12abc", "0b101", "1e+"})
        EXPECT_FALSE(parse_number(bad)) << bad;
}

// Whole numbers from outside data: truncated as a cast would, nothing where a cast is undefined.
TEST(Numbers, ToIntegerRefusesWhatACastCannotHold) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Truncation comes before the range check: 255.9 fits a byte as 255 and -0.5 becomes 0 even
    // for an unsigned type, but 256 does not fit. 9223372036854775807.0 rounds to 2^63 as a
    // double, one past the largest int64_t, so it must be refused.
    struct Case {
        double d;
        std::optional<int> as_int;
        std::optional<int64_t> as_int64;
        std::optional<uint8_t> as_byte;
    } cases[] = {
        {0, 0, 0, 0},
        {2.9, 2, 2, 2},
        {-2.9, -2, -2, std::nullopt},
        {-0.5, 0, 0, 0},
        {255.9, 255, 255, 255},
        {256, 256, 256, std::nullopt},
        {2147483647.9, 2147483647, 2147483647, std::nullopt},
        {2147483648.0, std::nullopt, 2147483648, std::nullopt},
        {-2147483648.9, -2147483647 - 1, -2147483648LL, std::nullopt},
        {-2147483649.0, std::nullopt, -2147483649LL, std::nullopt},
        {9223372036854775807.0, std::nullopt, std::nullopt, std::nullopt},  // 2^63
        {-9223372036854775808.0, std::nullopt, INT64_MIN, std::nullopt},
        {1.3e51, std::nullopt, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_int(c.d), c.as_int) << c.d;
        EXPECT_EQ(to_integer<int64_t>(c.d), c.as_int64) << c.d;
        EXPECT_EQ(to_integer<uint8_t>(c.d), c.as_byte) << c.d;
    }
    EXPECT_EQ(to_int(7, 1, 6), std::nullopt);
    // The bounds are inclusive and apply to the truncated number, so 6.5 passes as 6 while 7 is
    // out.
    EXPECT_EQ(to_int(6.5, 1, 6), 6);
    // Saved values: a number or number text, the fallback for anything else.
    EXPECT_EQ(Value("12").as_int(-1), 12);
    EXPECT_EQ(Value(1.3e51).as_int(-1), -1);
    EXPECT_EQ(Value("1e400").as_int(-1), -1);
    EXPECT_EQ(Value(true).as_int(-1), -1);
    EXPECT_EQ(Value(-3.7).integer(), -3);
    EXPECT_EQ(Value(1.3e51).integer(), std::nullopt);
    EXPECT_EQ(Value("12").integer(), std::nullopt);  // only a number
}

// ---------------------------------------------------------------------------------------------
// Serialisation

TEST(Serialize, RoundTripsNestedRecords) {
    // All 256 byte values, so that NUL, control bytes, quotes and bytes that are not valid UTF-8
    // have to survive the trip.
    std::string all_bytes;
    for (int c = 0; c < 256; ++c) all_bytes += char(c);
    // Keys such as "end", "1abc" and "two words" cannot be written as bare names, and -1, 0, 1.5
    // and true are not array positions, so these need the bracketed form. The string with a NUL is
    // built with an explicit length, or it would stop after the "a".
    auto rec = tbl({
        {"name", "say \"hi\"\\ then\nnewline\r\ttab"},
        {"nul", std::string("a\0b", 3)},
        {"bytes", all_bytes},
        {"utf8", "h\xC3\xA9llo"},
        {"alive", true},
        {"dead", false},
        {"numbers", tbl({{1, 0.1}, {2, 1e300}, {3, 9007199254740992.0}, {4, -9007199254740991.0},
                         {5, 5e-324}, {6, 1.0 / 3}, {7, -1e-300}})},
        {"pos", tbl({{"x", 1.5}, {"y", -2}, {"z", 0}})},
        {"deep", tbl({{"a", tbl({{"b", tbl({{"c", "d"}})}})}})},
        {"two words", 1},
        {"end", "keyword key"},
        {"1abc", 2},
        {1.5, "fraction key"},
        {-1, "negative key"},
        {0, "zero key"},
        {10, "sparse key"},
        {true, "bool key"},
        {"", "empty key"},
    });
    std::string text = serialize(Value(rec));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(text.rfind("return {", 0), 0u) << text;
    std::string err;
    auto back = deserialize(text, &err);
    ASSERT_TRUE(back) << err << "\n" << text;
    EXPECT_EQ(*back, Value(rec));
    // Table equality ignores entry order, so the second serialisation also checks that the reader
    // keeps the order of the text.
    EXPECT_EQ(serialize(*back), text);  // reproducible
}

TEST(Serialize, NumberEdges) {
    auto back = deserialize(serialize(Value(tbl({{1, -0.0}, {2, 1e308}, {3, 4.9e-324}}))));
    ASSERT_TRUE(back);
    const Table* t = back->table();
    // -0.0 equals 0.0, so a plain comparison would not notice a lost sign.
    EXPECT_TRUE(std::signbit(*t->get(1).number()));
    EXPECT_EQ(t->get(2), Value(1e308));
    EXPECT_EQ(t->get(3), Value(4.9e-324));

    // The reader refuses the word inf, so infinities have to be written in some other form that
    // reads back as infinity.
    double inf = std::numeric_limits<double>::infinity();
    auto infs = deserialize(serialize(Value(tbl({{"p", inf}, {"m", -inf}}))));
    ASSERT_TRUE(infs);
    EXPECT_EQ(infs->table()->get("p"), Value(inf));
    EXPECT_EQ(infs->table()->get("m"), Value(-inf));

    // NaN cannot be written as a literal: it is dropped rather than making the text unreadable.
    auto nan = deserialize(serialize(Value(tbl({{"n", std::nan("")}, {"k", 1}}))));
    ASSERT_TRUE(nan);
    EXPECT_FALSE(nan->table()->has("n"));
    EXPECT_EQ(nan->table()->get("k"), Value(1));
}

TEST(Serialize, WrittenForms) {
    // A control byte becomes three decimal digits (\001), so a digit after it cannot join the
    // escape. In the table with key 2 first, the next position is still 1, so 2 needs brackets;
    // then key 1 matches and is written without a key.
    struct Case {
        Value in;
        const char* out;
    } cases[] = {
        {Value(), "return nil"},
        {Value("a\"b\\c\nd\x01"), "return \"a\\\"b\\\\c\\nd\\001\""},
        {Value(tbl({{1, "a"}, {2, "b"}, {"k", true}})), "return {\"a\",\"b\",k=true}"},
        {Value(tbl({{2, "b"}, {1, "a"}})), "return {[2]=\"b\",\"a\"}"},
        {Value(tbl({{"end", 1}, {"a b", 2}, {"_x9", 3}})), "return {[\"end\"]=1,[\"a b\"]=2,_x9=3}"},
        {Value(Vec3{1, -2.5, 0}), "return {x=1,y=-2.5,z=0}"},
        {Value(tbl({})), "return {}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serialize(c.in), c.out);
        EXPECT_TRUE(deserialize(c.out)) << c.out;
    }
}

TEST(Serialize, CycleIsWrittenAsNilNotForever) {
    auto t = tbl({{"a", 1}});
    auto inner = tbl({{"up", t}});
    t->set("inner", inner);
    // While t is being written, inner.up leads back to it; that back reference becomes nil and the
    // rest is still written.
    EXPECT_EQ(serialize(Value(t)), "return {a=1,inner={up=nil}}");
    t->set("inner", Value());
}

TEST(Deserialize, ReadsHandWrittenLiterals) {
    // A decimal escape takes at most three digits, so \0009 is a NUL and then a 9. Entries without
    // a key count from 1 whatever keyed entries stand before them, so "y" lands on 1 after [3]. A
    // nil still uses up its position, which puts the 2 of {nil, 2} on key 2.
    struct Case {
        const char* text;
        Value expected;
    } cases[] = {
        {"return 'single \\'q\\''", Value("single 'q'")},
        {"return [[long\n] text]]", Value("long\n] text")},
        {"return [[\nfirst newline skipped]]", Value("first newline skipped")},
        {"return [==[a]]b]=]c]==]", Value("a]]b]=]c")},
        {"return \"\\65\\x42\\u{43}\\z   \n  D\\\nE\"", Value("ABCD\nE")},
        {"return \"\\0009\"", Value(std::string("\0" "9", 2))},
        {"  -- a comment\nreturn --[[ long\n comment ]] 5 -- trailing", Value(5)},
        {"return {1, 2; 3,}", Value(tbl({{1, 1}, {2, 2}, {3, 3}}))},
        {"return {a = 1, ['b c'] = 2, [3] = 'x', \"y\"}", Value(tbl({{"a", 1}, {"b c", 2}, {3, "x"}, {1, "y"}}))},
        {"{x = -1.5e2, y = 0x10, z = -0x1}", Value(tbl({{"x", -150}, {"y", 16}, {"z", -1}}))},
        {"return {nil, 2, k = nil}", Value(tbl({{2, 2}}))},
        {"return {[true] = false, [{}] = nil}", Value(tbl({{true, false}}))},
        {"return true;", Value(true)},
        {"return .5", Value(0.5)},
    };
    for (const auto& c : cases) {
        std::string err;
        auto v = deserialize(c.text, &err);
        ASSERT_TRUE(v) << c.text << ": " << err;
        EXPECT_EQ(*v, c.expected) << c.text;
    }
}

TEST(Deserialize, RefusesAnythingThatIsNotALiteral) {
    // Text is read as data and must not run, so calls, names and operators are refused, even plain
    // arithmetic. A minus must touch its number, a decimal escape stops at 255, and a nil key is
    // an error here although set() just ignores one.
    const char* bad[] = {
        // code
        "return f()", "return {a = os.execute('rm -rf /')}", "return {a = b}", "return 1 + 2",
        "return {a = -x}", "return (1)", "return #t", "return {a = function() end}", "x = 1",
        "return {f{}}", "return 'a' .. 'b'", "return {a.b = 1}", "return {a == 1}", "return inf",
        "return nan", "return -inf",
        // damage
        "", "   ", "return", "return ;", "return {", "return {}}", "return }", "return {1 2}",
        "return 1, 2", "return 1 2", "return \"abc", "return 'a\nb'", "return \"a\\qb\"",
        "return \"\\300\"", "return \"\\xZZ\"", "return \"\\u{110000}\"", "return [[open",
        "--[[ open comment\nreturn 1", "return 0x1p4", "return 0x.8", "return 0x", "return 1e",
        "return 3x", "return 1..2", "return {[nil] = 1}", "return {end = 1}", "return {[1 = 2}",
        "return {['k'] 2}", "returnx {}", "{} {}", "return [=[x]]", "return +1", "return - 1",
    };
    for (const char* text : bad) {
        // A fresh string per text, so a message left from an earlier refusal cannot pass for this
        // one.
        std::string err;
        EXPECT_FALSE(deserialize(text, &err)) << text;
        EXPECT_FALSE(err.empty()) << text;
    }
    std::string err;
    EXPECT_FALSE(deserialize("return {\n  a = 1,\n  b = call(),\n}", &err));
    EXPECT_NE(err.find("line 3"), std::string::npos) << err;
    EXPECT_NE(err.find("call"), std::string::npos) << err;
}

TEST(Deserialize, LimitsOnDepthSizeAndCount) {
    // nested(2) gives "return {{}}": n counts the tables inside one another, the outermost
    // included.
    auto nested = [](size_t n) { return "return " + std::string(n, '{') + std::string(n, '}'); };
    std::string err;
    ParseLimits lim;
    // The limit is inclusive: exactly max_depth levels are read, one more is refused.
    EXPECT_TRUE(deserialize(nested(lim.max_depth), &err, lim)) << err;
    EXPECT_FALSE(deserialize(nested(lim.max_depth + 1), &err, lim));
    EXPECT_NE(err.find("deep"), std::string::npos) << err;

    // A depth bomb under a careless limit still stops at the engine's own ceiling.
    ParseLimits careless;
    // The largest size_t, so the caller's own limit cannot be what stops the text.
    careless.max_depth = size_t(-1);
    EXPECT_FALSE(deserialize(nested(200000), &err, careless));

    ParseLimits small;
    small.max_size = 100;
    EXPECT_FALSE(deserialize("return \"" + std::string(200, 'a') + "\"", &err, small));
    EXPECT_NE(err.find("large"), std::string::npos) << err;

    ParseLimits few;
    // The text holds 100 empty tables against a limit of 50. The same text passes with the default
    // limits below, so its size or depth cannot be what refuses it.
    few.max_items = 50;
    std::string many = "return {";
    for (int i = 0; i < 100; ++i) many += "{},";
    many += "}";
    EXPECT_FALSE(deserialize(many, &err, few));
    EXPECT_NE(err.find("many"), std::string::npos) << err;
    EXPECT_TRUE(deserialize(many));
}

TEST(Deserialize, LargeArrayRoundTrip) {
    auto t = Table::make();
    // Every seventh entry is text and the rest are halves and whole numbers, so 1 holds 0.5, 2
    // holds 1 and 7 holds "s7".
    for (int i = 1; i <= 5000; ++i) t->set(i, i % 7 == 0 ? Value("s" + std::to_string(i)) : Value(i * 0.5));
    auto back = deserialize(serialize(Value(t)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->table()->array_length(), 5000u);
    EXPECT_EQ(*back, Value(t));
}

}  // namespace
}  // namespace engine
