// Building plans (kind definitions, saved bots, the copy tool): any plan text is read into needs
// and a build path that stays inside the box its header gives; and a box of the world copied by
// the copy tool is read back by a bot to exactly the nodes it held.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

engine::Game* game;
orvik::Orvik* framework;
engine::ObjectRef bot_object;

orvik::Bot& the_bot() {
    if (!orvik::Orvik::is_bot(bot_object)) bot_object = game->objects().add_entity({0, fuzz::kGround + 1.5, 0}, "orvik:bot");
    orvik::Bot* b = orvik::Orvik::is_bot(bot_object);
    FUZZ_CHECK(b, "the bot is added");
    return *b;
}

void give_plan(orvik::Bot& bot, std::string plan) {
    bot.house = std::move(plan);
    bot.build_x = bot.build_y = bot.build_z = std::nullopt;
    bot.need.reset();
    bot.task = ".";
}

void read_any_plan(std::string_view text) {
    orvik::Bot& bot = the_bot();
    give_plan(bot, std::string(text));
    framework->buildpath(bot, true, std::nullopt);
    give_plan(bot, std::string(text));
    const engine::Vec3 origin{0, fuzz::kGround + 1, 0};
    const orvik::Orvik::BuildPathResult r = framework->buildpath(bot, false, origin);
    if (!r.has_path()) return;
    FUZZ_CHECK(bot.build_x && bot.build_y && bot.build_z, "a path comes with the box's extents");
    const double bx = *bot.build_x, by = *bot.build_y, bz = *bot.build_z;
    const size_t cells = size_t(bx + 1) * size_t(by + 1) * size_t(bz + 1);
    FUZZ_CHECK(r.path.size() <= cells, "no more placements than cells in the box");
    const engine::Vec3 base{origin.x - bx / 2, origin.y - 1, origin.z - bz / 2};
    for (const orvik::Orvik::BuildEntry& e : r.path) {
        FUZZ_CHECK(!e.node.empty() && e.node != "air", "only nodes are placed");
        const engine::Vec3 d = e.pos - base;
        FUZZ_CHECK(d.x >= -0.5 && d.y >= -0.5 && d.z >= -0.5 && d.x <= bx + 0.5 && d.y <= by + 0.5 && d.z <= bz + 0.5,
                   "a placement at " + engine::to_string(e.pos) + " is outside the box");
    }
}

// A small box of nodes drawn from the input, copied and read back.
void copy_and_read(FuzzedDataProvider& in) {
    static const std::vector<std::string> kNodes = {"air", "default:stone", "default:wood", "default:glass",
                                                    "default:dirt", "default:torch", "default:chest"};
    const int sx = in.ConsumeIntegralInRange(0, 4), sy = in.ConsumeIntegralInRange(0, 4), sz = in.ConsumeIntegralInRange(0, 4);
    const engine::Vec3 corner{5, fuzz::kGround + 1, 5};
    for (int y = 0; y <= sy; ++y)
        for (int x = 0; x <= sx; ++x)
            for (int z = 0; z <= sz; ++z) {
                const std::string& name = kNodes[in.ConsumeIntegralInRange<size_t>(0, kNodes.size() - 1)];
                game->map().set_node(corner + engine::Vec3(x, y, z), engine::Node{name, 0, 0});
            }
    // What the box holds once set (a node may change its neighbours).
    std::vector<orvik::Orvik::BuildEntry> expected;
    for (int y = 0; y <= sy; ++y)
        for (int x = 0; x <= sx; ++x)
            for (int z = 0; z <= sz; ++z) {
                const engine::Vec3 pos = corner + engine::Vec3(x, y, z);
                const std::string name = game->map().get_node(pos).name;
                if (name != "air") expected.push_back({pos, name});
            }
    framework->buildingtool = engine::Vec3(sx, sy, sz);
    // Facing +x scans along +x and +z, as a bot lays the cells out.
    const std::optional<std::string> plan = framework->copy_plan(corner, 1);
    FUZZ_CHECK(plan, "a loaded box is copied");
    orvik::Bot& bot = the_bot();
    give_plan(bot, *plan);
    const engine::Vec3 origin = corner + engine::Vec3(sx / 2.0, 1, sz / 2.0);
    const orvik::Orvik::BuildPathResult r = framework->buildpath(bot, false, origin);
    // A box of air only has no needs, and a plan without needs is refused.
    FUZZ_CHECK(r.has_path() == !expected.empty(), "a copied plan gives a path: " + fuzz::shown(*plan));
    FUZZ_CHECK(r.path.size() == expected.size(), "the path places " + std::to_string(r.path.size()) + " nodes, not " +
                                                     std::to_string(expected.size()) + ": " + fuzz::shown(*plan));
    for (size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(r.path[i].pos == expected[i].pos && r.path[i].node == expected[i].node,
                   "placement " + std::to_string(i) + " is " + r.path[i].node + " at " + engine::to_string(r.path[i].pos) +
                       ", not " + expected[i].node + " at " + engine::to_string(expected[i].pos));
    for (int y = 0; y <= sy; ++y)
        for (int x = 0; x <= sx; ++x)
            for (int z = 0; z <= sz; ++z) game->map().set_node(corner + engine::Vec3(x, y, z), engine::Node{"air", 0, 0});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({.packages = {"default", "orvik"}, .players = false}).release();
    framework = fuzz::table<orvik::Orvik>(*game, "orvik");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_any_plan(fuzz::as_text(data, size));
    FuzzedDataProvider in(data, size);
    copy_and_read(in);
    return 0;
}
