#pragma once
// Protection: whether a player may change a position.
//
// is_protected asks the registered handlers in registration order; the first that answers
// (true or false) decides; with no answer nothing is protected. The name "" asks whether the
// position is protected against anyone (bots and machines pass it). Handlers decide about
// privileges such as "protection_bypass" themselves.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"

namespace engine {

class Protection {
public:
    using Handler = std::function<std::optional<bool>(Vec3 pos, const std::string& name)>;
    using ViolationFn = std::function<void(Vec3 pos, const std::string& name)>;

    explicit Protection(Game& game);

    void register_protection(Handler handler) { handlers_.push_back(std::move(handler)); }
    bool is_protected(Vec3 pos, const std::string& name) const;
    // Whether any position of the box (corners in any order, rounded to nodes) is protected,
    // sampling each axis at most `interval` nodes apart, both ends included (an interval of 0 or
    // less: every node).
    bool is_area_protected(Vec3 minp, Vec3 maxp, const std::string& name, double interval = 4) const;

    // Logs the attempt and runs the violation callbacks in registration order.
    void record_protection_violation(Vec3 pos, const std::string& name);
    void register_on_protection_violation(ViolationFn fn) { violation_fns_.push_back(std::move(fn)); }
    uint64_t violation_count() const { return violations_; }

private:
    Game& game_;
    std::vector<Handler> handlers_;
    std::vector<ViolationFn> violation_fns_;
    uint64_t violations_ = 0;
};

}  // namespace engine
