#pragma once
// Collision boxes of nodes as the physics sees them (internal to objects.cpp and physics.cpp).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/objects.hpp"
#include "engine/registry.hpp"

namespace engine {

struct WorldBox {
    Vec3 lo, hi;
    IVec3 node;
};

struct Objects::BoxCache {
    enum Kind : uint8_t { Unknown, Passable, Full, Fixed, ByParam2 };
    // Per content id. Rebuilt at each server step, so overridden definitions take effect.
    std::vector<uint8_t> kind;
    std::vector<std::vector<Box>> fixed;
    std::unordered_map<uint32_t, std::vector<Box>> turned;  // content << 8 | param2
    std::vector<WorldBox> scratch;

    void reset() {
        kind.clear();
        fixed.clear();
        turned.clear();
    }
    // The node's boxes relative to its centre; empty for a passable node.
    const std::vector<Box>* boxes(const Registry& reg, content_t c, uint8_t param2, bool& full);
};

}  // namespace engine
