// What a player's right-click hands a bot, and the framework's gift items: hypnotics, relive, the
// team gift and the wooden cudgel.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/item.hpp"
#include "engine/log.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

namespace {

using engine::ItemStack;
using engine::ObjectRef;

constexpr const char* kHypnotics = "orvik:hypnotics";
constexpr const char* kRelive = "orvik:relive";
constexpr const char* kTeamGift = "orvik:team_gift";
constexpr const char* kCudgel = "orvik:cudgel";
constexpr const char* kController = "orvik_minecontroller:controller";
constexpr const char* kDiamond = "default:diamond";
constexpr double kGiftPunch = 20;

// Puts the hand's new stack back; false when the hand could not be written (nothing happened).
bool set_hand(ObjectRef player, const ItemStack& stack) { return player.set_wielded_item(stack); }

// One item off the hand, the rest left in it.
bool take_one(ObjectRef player, ItemStack stack) {
    stack.take(1);
    return set_hand(player, stack);
}

// A need that this item meets, by its item or by what is searched for it.
bool needed(const Bot& bot, const std::string& item) {
    if (!bot.need) return false;
    for (const auto& [key, need] : *bot.need)
        if (need.item == item || need.search == item) return true;
    return false;
}

void thank(Orvik& o, Bot& bot, ObjectRef player, double mood) {
    o.known(bot, player, "member");
    bot.mood += mood;
    if (o.sayrnd) o.sayrnd(bot, "thanks", player.get_player_name(), false);
}

bool hypnotics(Orvik& o, Bot& bot, ObjectRef player, const ItemStack& stack) {
    // A dead body neither sleeps nor feels a punch: the pill stays in the hand.
    if (bot.dead) return false;
    const bool sleeps = bot.type == "npc" && bot.hp_max < 101;
    if (sleeps ? !o.sleep : !o.punch) return false;
    if (!take_one(player, stack)) return false;
    if (sleeps)
        o.sleep(bot, 2);
    else
        o.punch(bot, bot.object, kGiftPunch);
    return true;
}

bool relive(Orvik& o, Bot& bot, ObjectRef player, const ItemStack& stack) {
    enum { Revive, KnockDown, Hurt } what = bot.dying || bot.dead                             ? Revive
                                            : bot.hp_max < 101 && bot.drop_dead_body == 1 ? KnockDown
                                                                                          : Hurt;
    if ((what == KnockDown && !o.dying) || (what == Hurt && !o.punch)) return false;
    if (!take_one(player, stack)) return false;
    switch (what) {
        case Revive:
            // The dying step brings it back on its next tick: the score is sure to reach hp_max.
            bot.dying = Dying{0, 2.0 * bot.hp_max};
            bot.dead.reset();
            break;
        case KnockDown:
            bot.hp = -10;
            o.dying(bot, 1);
            break;
        case Hurt: o.punch(bot, bot.object, kGiftPunch); break;
    }
    return true;
}

// A team mate's diamond makes the bot guard the place it stands on.
void become_guard(Orvik& o, Bot& bot) {
    bot.taskstep = 3;
    bot.task = "...";
    if (o.task_build) o.task_build(bot);
    if (o.say) o.say(bot, "ok, im a guard");
    bot.namecolor = "0000ff55";
    o.showtext(bot, "Guard");
    if (std::optional<engine::Vec3> pos = bot.object.get_pos()) bot.home = engine::round(*pos);
    o.showstatus(bot, "guard");
}

bool give_to_bot(Orvik& o, Bot& bot, ObjectRef player) {
    // Only a player's hand holds a gift; anything else clicking is ignored.
    if (!player.valid() || !player.is_player() || !player.get_inventory()) return false;
    const ItemStack stack = player.get_wielded_item();
    const std::string item = stack.empty() ? std::string() : stack.name;

    if (item.empty() || item == kTeamGift || item == kController) {
        if (o.on_spoken_to) o.on_spoken_to(bot, bot.botname, player.get_player_name(), "come");
        return true;
    }
    if (item == kHypnotics) return hypnotics(o, bot, player, stack);
    if (item == kRelive) return relive(o, bot, player, stack);
    if (bot.dead || !o.invadd) return false;
    // The bot keeps counts only: wear and metadata would be lost (a worn tool would come back new).
    if (stack.wear != 0 || !stack.meta.empty()) {
        o.game.log().info("orvik", bot.botname + " does not take " + item + " from " + player.get_player_name() +
                                       ": its wear or metadata cannot be kept");
        return false;
    }
    bot.mood += 1;

    if (bot.hp < bot.hp_max && o.staplefood.count(item)) {
        if (!set_hand(player, ItemStack())) return false;
        thank(o, bot, player, 2);
        o.invadd(bot, item, stack.count, false);
        return true;
    }
    if (bot.dying) return false;

    // Asked before the stack goes in: meeting a need in full removes it.
    const bool wanted = needed(bot, item);
    if (!set_hand(player, ItemStack())) return false;
    o.invadd(bot, item, stack.count, false);
    if (!bot.object.valid()) return true;
    if (item == kDiamond && o.team(player) == bot.team) {
        become_guard(o, bot);
        return true;
    }
    if (wanted) thank(o, bot, player, 2);
    return true;
}

// Left click with the team gift: the user joins the team of the object pointed at.
std::optional<ItemStack> team_gift(Orvik& o, ItemStack stack, engine::Actor* user,
                                   const engine::PointedThing& pointed) {
    if (!user || !pointed.is_object()) return std::nullopt;
    const ObjectRef me = user->object();
    // A player proxy standing in for a bot joins nothing.
    if (!me.valid() || !me.is_player()) return std::nullopt;
    const std::optional<std::string> team = o.team(pointed.ref);
    // Nothing to join: the gift is kept.
    if (!team || team->empty()) return std::nullopt;
    o.team(me, *team);
    if (Bot* b = Orvik::is_bot(pointed.ref); b && o.getknown(*b, me, "fight")) {
        b->temper = 0;
        b->fight = {};
        o.known(*b, me, "");
    }
    stack.take(1);
    return stack;
}

void shaped(engine::Game& game, const std::string& output, std::vector<std::vector<std::string>> rows) {
    engine::CraftRecipe r;
    r.output = output;
    r.recipe = std::move(rows);
    game.crafting().register_craft(r);
}

void register_items(engine::Game& game, Orvik& o) {
    engine::Registry& reg = game.registry();
    const std::vector<std::string> bottles(3, "vessels:glass_bottle");

    engine::ItemDef hyp;
    hyp.name = kHypnotics;
    hyp.description = "Slept a bot";
    hyp.inventory_image = "orvik_slept.png";
    reg.register_craftitem(hyp);
    shaped(game, std::string(kHypnotics) + " 6", {{"default:apple", "default:tin_lump", "farming:bread"}, bottles, bottles});

    engine::ItemDef rel;
    rel.name = kRelive;
    rel.description = "Relive, give to a laying bot or punch";
    rel.inventory_image = "orvik_relive.png";
    engine::ToolCapabilities rel_caps;
    rel_caps.full_punch_interval = 0.5;
    rel_caps.damage_groups = {{"fleshy", 10}};
    rel.tool_capabilities = rel_caps;
    reg.register_craftitem(rel);
    shaped(game, std::string(kRelive) + " 6", {{"default:apple", "default:iron_lump", "farming:bread"}, bottles, bottles});

    engine::ItemDef gift;
    gift.name = kTeamGift;
    gift.description = "Gift to team (punch a teammember to be changed to their team)";
    gift.inventory_image = "orvik_team_gift.png";
    gift.on_use = [&o](ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
        return team_gift(o, std::move(stack), user, pointed);
    };
    reg.register_craftitem(gift);
    shaped(game, kTeamGift,
           {{"", "default:bronze_ingot", ""},
            {"default:mese_crystal", "default:diamond", "default:steel_ingot"},
            {"", "default:gold_ingot", ""}});

    engine::ItemDef cudgel;
    cudgel.name = kCudgel;
    cudgel.description = "Wooden cudgel";
    cudgel.inventory_image = "default_stick.png^[colorize:#513204ff";
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 0.5;
    caps.max_drop_level = 0;
    caps.groupcaps["snappy"] = engine::GroupCap{.times = {{2, 1.4}, {3, 0.3}}, .uses = 105, .maxlevel = 0};
    caps.groupcaps["cracky"] = engine::GroupCap{.times = {{3, 20}}, .uses = 2, .maxlevel = 1};
    caps.damage_groups = {{"fleshy", 3}};
    cudgel.tool_capabilities = caps;
    cudgel.groups = {{"flammable", 2}, {"stick", 1}};
    cudgel.sound.breaks.name = "default_tool_breaks";
    reg.register_tool(cudgel);
    shaped(game, kCudgel, {{"", "default:stick"}, {"", "default:stick"}});
    engine::CraftRecipe fuel;
    fuel.type = "fuel";
    fuel.items = {kCudgel};
    fuel.burntime = 4;
    game.crafting().register_craft(fuel);
}

}  // namespace

void load_gifts(engine::Game& game, Orvik& o) {
    o.give_to_bot = [&o](Bot& bot, ObjectRef player) { return give_to_bot(o, bot, player); };
    register_items(game, o);
}

}  // namespace orvik
