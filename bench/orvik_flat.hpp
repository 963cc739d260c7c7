#pragma once
// For the framework's benchmarks: the base content and the framework over a flat world of dirt
// with its top at y = 0, blocks -2..1 on every axis loaded, no map generator.
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"

inline orvik::Orvik* load_flat_world(engine::Game& game) {
    using engine::Vec3;
    game.map().set_generator({});
    std::vector<std::string> names = {"default", "orvik"};
    if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
    game.packages().load(names);
    game.map().emerge_area({-32, -32, -32}, {31, 31, 31});
    engine::Registry& reg = game.registry();
    const engine::content_t air = reg.id_of("air"), dirt = reg.id_of("default:dirt");
    engine::VoxelManip vm(game.map());
    vm.read_from_map(Vec3(-32, -32, -32), Vec3(31, 31, 31));
    const engine::VoxelArea& area = vm.area();
    for (int z = area.emin.z; z <= area.emax.z; ++z)
        for (int y = area.emin.y; y <= area.emax.y; ++y)
            for (int x = area.emin.x; x <= area.emax.x; ++x) vm.data()[area.index(x, y, z)] = y > 0 ? air : dirt;
    vm.write_to_map();
    return game.table<orvik::Orvik>("orvik");
}
