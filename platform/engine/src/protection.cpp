/*
 * Answers whether a position or a whole box is protected by asking a list of handlers, and reports
 * attempted changes to the action log and to callbacks. The box query puts the single-position
 * question to a grid of sample points and stops at the first protected one. With no handlers,
 * nothing is protected.
 */
#include "engine/protection.hpp"

#include <algorithm>
#include <cmath>

#include "engine/game.hpp"
#include "engine/log.hpp"

namespace engine {

Protection::Protection(Game& game) : game_(game) {}

bool Protection::is_protected(Vec3 pos, const std::string& name) const {
    for (const auto& handler : handlers_) {
        if (!handler) continue;
        // Handlers are asked in order and the first that returns a value settles it; an empty
        // answer passes the question on.
        if (auto answer = handler(pos, name)) return *answer;
    }
    return false;
}

bool Protection::is_area_protected(Vec3 minp, Vec3 maxp, const std::string& name, double interval) const {
    if (handlers_.empty()) return false;
    Vec3 lo = round(minp), hi = round(maxp);
    if (lo.x > hi.x) std::swap(lo.x, hi.x);
    if (lo.y > hi.y) std::swap(lo.y, hi.y);
    if (lo.z > hi.z) std::swap(lo.z, hi.z);
    if (!(interval > 0)) interval = 1;  // also catches not-a-number
    // Even steps of at most `interval`, so both ends are sampled.
    auto step = [interval](double extent) {
        if (extent <= 0) return 1.0;
        return extent / std::ceil(extent / interval);
    };
    // An extent of 10 with interval 4 takes 3 steps of 3.33, sampling 0, 3, 7 and 10 after
    // rounding.
    const double sx = step(hi.x - lo.x), sy = step(hi.y - lo.y), sz = step(hi.z - lo.z);
    for (double z = lo.z; z <= hi.z + 1e-9; z += sz) {
        for (double y = lo.y; y <= hi.y + 1e-9; y += sy) {
            for (double x = lo.x; x <= hi.x + 1e-9; x += sx) {
                if (is_protected(round(Vec3{x, y, z}), name)) return true;
            }
        }
    }
    return false;
}

void Protection::record_protection_violation(Vec3 pos, const std::string& name) {
    ++violations_;
    game_.log().action("", (name.empty() ? std::string("(nobody)") : name) +
                               " tried to change protected position " + to_string(round(pos)));
    // A callback may register more; run the ones present now.
    auto fns = violation_fns_;
    for (const auto& fn : fns) {
        if (fn) fn(pos, name);
    }
}

}  // namespace engine
