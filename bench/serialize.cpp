// Saving and loading records: the "return {...}" text of a bot's static data and a player's
// inventory.
#include <benchmark/benchmark.h>

#include "engine/inventory.hpp"
#include "engine/value.hpp"

namespace {

using engine::Table;
using engine::Value;

// A bot's saved record: about 30 fields of every kind and a nested table of 10 entries.
Value typical_record() {
    auto t = Table::make();
    const char* names[] = {"botname", "team", "type", "state", "owner", "job", "skin", "mesh"};
    // The quotes inside each value, as in text value "botname" 0, make the writer and reader deal
    // with escapes.
    for (int i = 0; i < 8; ++i) t->set(names[i], std::string("text value \"") + names[i] + "\" " + std::to_string(i));
    // A mix of long and short numbers: n0 is 333.33 without end, while n1 is exactly 250.
    for (int i = 0; i < 10; ++i) t->set("n" + std::to_string(i), 1000.0 / (i + 3));
    for (int i = 0; i < 5; ++i) t->set("i" + std::to_string(i), i * 17);
    for (int i = 0; i < 4; ++i) t->set("flag" + std::to_string(i), i % 2 == 0);
    t->set("pos", Value(engine::Vec3{12.5, -3, 4096.25}));
    t->set("note", "line one\nline two\twith a tab");
    auto inv = Table::make();
    const char* items[] = {"default:dirt", "default:stone", "default:wood", "default:apple", "default:torch",
                           "default:pick_steel", "default:sword_stone", "default:coal_lump", "default:sand",
                           "default:glass"};
    // The keys contain a colon, so they are not plain identifiers like those of the outer table.
    for (int i = 0; i < 10; ++i) inv->set(items[i], i * 7 + 1);
    t->set("inv", inv);
    return Value(t);
}

void BM_SerializeRecord(benchmark::State& state) {
    // Built once outside the loop, so only the writing is timed.
    Value rec = typical_record();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string s = engine::serialize(rec);
        bytes = s.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SerializeRecord);

void BM_DeserializeRecord(benchmark::State& state) {
    // The input comes from serialize itself, so a change to the written form also changes what
    // this benchmark reads.
    std::string text = engine::serialize(typical_record());
    for (auto _ : state) {
        auto v = engine::deserialize(text);
        if (!v) state.SkipWithError("record did not read back");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DeserializeRecord);

// Slots count from 1. Of the 32 in "main", 24 hold plain stacks, slot 25 holds the book and the
// last 7 stay empty, as does all of "craft", so saving meets empty slots as well. Every third
// plain stack gets 1200 as its last argument, the others 0.
engine::Inventory player_inventory() {
    engine::Inventory inv;
    inv.set_size("main", 32);
    inv.set_size("craft", 9);
    for (int i = 1; i <= 24; ++i) inv.set_stack("main", i, engine::ItemStack("default:item_" + std::to_string(i), i, i % 3 ? 0 : 1200));
    engine::ItemStack book("default:book_written");
    book.meta.set_string("title", "Notes");
    // A long text with a line break and quotes, so that metadata needing escapes is part of both
    // benchmarks.
    book.meta.set_string("text", std::string(300, 'x') + "\n\"quoted\"");
    inv.set_stack("main", 25, book);
    return inv;
}

void BM_InventorySave(benchmark::State& state) {
    engine::Inventory inv = player_inventory();
    for (auto _ : state) benchmark::DoNotOptimize(inv.serialize());
}
BENCHMARK(BM_InventorySave);

void BM_InventoryLoad(benchmark::State& state) {
    std::string text = player_inventory().serialize();
    // One inventory takes every load, so from the second pass on the text is read into an
    // inventory that is already filled.
    engine::Inventory inv;
    for (auto _ : state) {
        if (!inv.deserialize(text)) state.SkipWithError("inventory did not read back");
    }
}
BENCHMARK(BM_InventoryLoad);

}  // namespace

BENCHMARK_MAIN();
