// Decoding the framework's texts, checked against a plain reading of the format on many damaged
// and long texts (keys repeated, more keys than a record usually has, separators at every place).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mods/orvik/orvik.hpp"

namespace orvik::test {
namespace {

using engine::Table;
using engine::TablePtr;
using engine::Value;
using engine::Vec3;

// The non-empty pieces of s between seps.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(sep, start);
        if (end == s.npos) end = s.size();
        if (end > start) out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Value number_or_text(std::string_view s) {
    if (auto n = engine::parse_number(s)) return *n;
    return std::string(s);
}

// The format read the slow, obvious way: one split after another, a search for every key.
TablePtr plain_decode(std::string_view text) {
    auto rec = Table::make();
    for (std::string_view field : split(text, '?')) {
        const auto parts = split(field, '=');
        if (parts.size() < 2) continue;
        const std::string_view value = parts[1];
        Value v;
        if (value.find('*') != value.npos) {
            auto map = Table::make();
            for (std::string_view pair : split(value, '*')) {
                const auto words = split(pair, ' ');
                if (words.size() >= 2) map->set(number_or_text(words[0]), number_or_text(words[1]));
            }
            v = map;
        } else if (value.find(',') != value.npos) {
            const auto xyz = split(value, value.find(' ') != value.npos ? ' ' : ',');
            if (xyz.size() >= 3) {
                auto x = engine::parse_number(xyz[0]), y = engine::parse_number(xyz[1]), z = engine::parse_number(xyz[2]);
                if (x && y && z) {
                    v = Vec3{*x, *y, *z};
                } else {
                    auto map = Table::make();
                    if (x) map->set("x", *x);
                    if (y) map->set("y", *y);
                    if (z) map->set("z", *z);
                    v = map;
                }
            }
        } else {
            v = number_or_text(value);
        }
        if (!v.is_nil()) rec->set(std::string(parts[0]), v);
    }
    return rec;
}

// Texts built from fields of every kind, some damaged, with keys from a pool larger than the
// decoder's own memory of keys, short and long (past 16 bytes).
std::string random_text(std::mt19937& rng, size_t fields) {
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    auto key = [&] {
        static const char* const stems[] = {"a", "hp", "k", "build_x", "build_y", "ignoreminetimer", "start_with_items_long", "x1"};
        return std::string(stems[pick(std::size(stems))]) + std::to_string(pick(40));
    };
    auto word = [&] {
        static const char* const words[] = {"1", "-0", "0x1F", "2.5", "1e5", "007", "default:wood", "ann", "1.0", " 7 ",
                                            "1e999", "-", ".5", "12345678901234567"};
        return std::string(words[pick(std::size(words))]);
    };
    std::string out;
    for (size_t i = 0; i < fields; ++i) {
        out += key();
        out += '=';
        switch (pick(5)) {
        case 0: out += word(); break;
        case 1:
            for (size_t n = pick(6); n > 0; --n) out += word() + ' ' + word() + '*';
            break;
        case 2: out += word() + ',' + word() + (pick(2) ? "," : ", ") + word(); break;
        case 3: out += std::string(16 + pick(40), 'z'); break;
        default:
            for (size_t n = pick(30); n > 0; --n) out += "?=*, a1."[pick(8)];
        }
        out += '?';
    }
    return out;
}

TEST(Decoding, ReadsAsThePlainReadingOfTheFormat) {
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = random_text(rng, 1 + rng() % 90);
        const TablePtr got = Orvik::convertdata(std::string_view(text));
        const TablePtr want = plain_decode(text);
        ASSERT_EQ(Value(got), Value(want)) << text;
        // The same entries in the same order.
        ASSERT_EQ(engine::serialize(got), engine::serialize(want)) << text;
    }
}

TEST(Decoding, RepeatedKeysKeepTheirFirstPlaceAndTheLastValue) {
    struct Case {
        const char* text;
        const char* want;  // the decoded table as a saved text
    } cases[] = {
        {"m=k 1*j 2*k 3*?", R"(return {m={k=3,j=2}})"},
        // 1 and 1.0 are one map key; "1" as a record key stays a text.
        {"m=1 a*1.0 b*?1=x?1=y", R"(return {m={"b"},["1"]="y"})"},
        {"a=1?a=2,3,4?a=x", R"(return {a="x"})"},
        {"a=1?a=1,2?b=2", R"(return {a=1,b=2})"},  // a position of two pieces is nothing
    };
    for (const Case& c : cases) EXPECT_EQ(engine::serialize(Orvik::convertdata(std::string_view(c.text))), c.want) << c.text;
}

}  // namespace
}  // namespace orvik::test
