// The two villagers with a step of their own: the juggler and the rallying leader.
#include <cmath>
#include <optional>
#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/item.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_folk/orvik_folk.hpp"

namespace orvik_folk {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

namespace {

constexpr int kStartChance = 40;
constexpr int kMoreThan = 30;  // an item held more than this many times may be juggled
constexpr double kCatchRadius = 2;

// The next throw's sideways factor: the first throw after activation goes out wide, then they
// swing from one side to the other.
double next_side(double side) {
    return side == 0.2 ? -0.2 : 0.2;
}

}  // namespace

bool OrvikFolk::juggling_step(Bot& bot, double) {
    orvik::Orvik& o = bot.orvik;
    FolkFields& f = bot.part<FolkFields>(kPackage);

    if (!f.juggling && bot.isrnd && o.chance(kStartChance)) {
        for (const auto& [item, count] : bot.inv) {
            if (count > kMoreThan) {
                f.juggle_with = item;
                break;
            }
        }
        if (!f.juggle_with) return false;
        if (o.stand) o.stand(bot);
        f.juggle = o.random(3, 10);
        f.juggling = o.random(50, 100);
    }
    if (!f.juggling) return false;

    *f.juggling -= 1;
    // A copy: the catches below run other entities' callbacks.
    const std::string item = *f.juggle_with;
    auto held = bot.inv.find(item);
    if (*f.juggling < 0 || held == bot.inv.end() || held->second < 1) {
        f.juggling.reset();
        bot.time = bot.otime;
        return false;
    }
    bot.time = 1 - 0.09 * f.juggle;

    double yaw = bot.object.get_yaw().value_or(0);
    if (!std::isfinite(yaw)) yaw = 0;
    const double side = f.jside;
    f.jside = next_side(side);
    const Vec3 velocity{std::sin(yaw) * side, 5.0 + f.juggle, std::cos(yaw) * side};

    if (const std::optional<Vec3> pos = bot.object.get_pos()) {
        for (ObjectRef obj : game.objects().get_objects_inside_radius(*pos - Vec3(0, 0.1, 0), kCatchRadius)) {
            if (obj.get_entity_name() != builtin::kItemEntity) continue;
            const engine::Value text = obj.field("itemstring");
            if (!text.is_string() || *text.string() != item || obj.field("jtokken").truthy()) continue;
            obj.set_field("jtokken", 1);
            obj.punch(bot.object, 1, engine::ToolCapabilities{});
            bot.inv[item] += 1;
            if (!bot.object.valid()) return true;
        }
    }

    // The item leaves the hand only when it is really in the air: an area that is not loaded
    // takes no dropped item, and the count must not fall for nothing.
    if (const std::optional<Vec3> ahead = o.pointat(bot, 0.5)) {
        const ObjectRef thrown = game.objects().add_item(*ahead, engine::ItemStack(item, 1));
        if (thrown.valid()) {
            bot.inv[item] -= 1;
            thrown.set_velocity(velocity);
        }
    }
    return true;
}

bool OrvikFolk::rallying_step(Bot& bot, double) {
    orvik::Orvik& o = bot.orvik;
    FolkFields& f = bot.part<FolkFields>(kPackage);
    if (bot.fight.valid() && !f.command) {
        f.command = 1;
        if (o.searchhelp) o.searchhelp(bot);
    } else if (f.command && !bot.fight.valid()) {
        f.command.reset();
    }
    return false;
}

}  // namespace orvik_folk
