// The decoration package's table helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/value.hpp"
#include "mods/plendor/handlers.hpp"

namespace plendor {
namespace {

using engine::Table;
using engine::TablePtr;
using engine::Value;

// Checks the three table helpers: the greatest numeric key, the count of pairs and the deep copy.
// Most inputs are built from key and value pairs set in order, so a key given twice would keep its
// last value. The copy tests build their tables by hand, because they need the same table in
// several places.
TablePtr table_of(const std::vector<std::pair<Value, Value>>& entries) {
    TablePtr t = Table::make();
    for (const auto& [k, v] : entries) t->set(k, v);
    return t;
}

TEST(PlendorHelpers, GreatestKey) {
    struct Case {
        const char* name;
        std::vector<std::pair<Value, Value>> entries;
        double maxn;
    };
    // The answer does not go below 0, so a lone key of -3 gives 0. Fractions count like whole
    // numbers, and 2.5 beats 1, while text keys are passed over.
    const Case cases[] = {
        {"empty", {}, 0},
        {"only negative", {{-3, "a"}}, 0},
        {"fraction wins", {{1, "a"}, {2.5, "b"}}, 2.5},
        {"sequence", {{1, "a"}, {2, "b"}, {3, "c"}}, 3},
        {"names are skipped", {{"x", 1}, {4, "d"}, {"y", 2}}, 4},
        {"below one", {{0.5, true}}, 0.5},
    };
    for (const Case& c : cases) EXPECT_EQ(maxn(*table_of(c.entries)), c.maxn) << c.name;
}

TEST(PlendorHelpers, CountsEveryPair) {
    EXPECT_EQ(tablelen(*table_of({})), 0u);
    EXPECT_EQ(tablelen(*table_of({{1, "a"}, {2, "b"}, {"name", "c"}})), 3u);
    // Negative, fractional and boolean keys all count, which a sequence length would miss.
    EXPECT_EQ(tablelen(*table_of({{-1, 1}, {0.5, 2}, {true, 3}})), 3u);
}

TEST(PlendorHelpers, CopyIsDeepForValuesAndSharesKeys) {
    for (const Value& plain : {Value(3.5), Value("text"), Value(true), Value()})
        EXPECT_EQ(tablecopy(plain), plain);

    TablePtr nested = table_of({{"n", 1}});
    TablePtr key = table_of({{"k", 1}});
    TablePtr source = Table::make();
    source->set("a", Value(nested));
    source->set("b", Value(nested));
    source->set(Value(key), Value("by table"));
    source->set(1, Value("one"));
    const Value copy = tablecopy(Value(source));
    ASSERT_TRUE(copy.is_table());
    // Goes by contents, since the nested tables are different objects. It has to come before the
    // copy is changed below.
    EXPECT_EQ(copy, Value(source));
    const Table& c = *copy.table();

    // Changing the copy's nested table leaves the source alone.
    Value inner = c.get("a");
    Table* a = inner.table();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, nested.get());
    a->set("n", 2);
    EXPECT_EQ(nested->get("n"), Value(1));
    // A table reached twice becomes two copies.
    EXPECT_NE(c.get("a").table(), c.get("b").table());
    // The change made through "a" must not show under "b".
    EXPECT_EQ(c.get("b").table()->get("n"), Value(1));
    // The table key is the very same table.
    EXPECT_EQ(c.get(Value(key)), Value("by table"));
}

TEST(PlendorHelpers, CopyOfATableHoldingItselfEnds) {
    TablePtr loop = Table::make();
    loop->set("name", "loop");
    loop->set("self", Value(loop));
    Value copy = tablecopy(Value(loop));
    ASSERT_TRUE(copy.is_table());
    EXPECT_NE(copy.table(), loop.get());
    EXPECT_EQ(copy.table()->get("name"), Value("loop"));
    // A table met inside itself leads to the copy being made, whereas one met twice side by side
    // is copied twice.
    EXPECT_EQ(copy.table()->get("self").table(), copy.table());
    // Break both cycles so the tables are freed.
    loop->set("self", Value());
    copy.table()->set("self", Value());
}

}  // namespace
}  // namespace plendor
