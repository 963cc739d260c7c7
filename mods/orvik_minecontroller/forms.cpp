// The take tool and the two forms: the use form of a possessed bot's inventory and the take form
// of a bot's inventory or a creature's drops.
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/chat.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_minecontroller/orvik_minecontroller.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace orvik_minecontroller {

using engine::ItemStack;
using engine::ObjectRef;
using orvik::Bot;
using orvik::Orvik;

namespace {

// A bot's inventory entries in the order its forms number them.
std::vector<std::pair<std::string, int>> inventory_entries(const Bot& b) {
    // Both forms and both press handlers take their list from here, so button c stands for entry c
    // - 1 as long as the inventory has not changed between showing and pressing.
    std::vector<std::pair<std::string, int>> out(b.inv.begin(), b.inv.end());
    // 200 buttons in 20 columns make 10 rows, which is what the form's size[20,10] holds; entries
    // past that get no button.
    if (out.size() > size_t(OrvikMinecontroller::kMaxButtons)) out.resize(OrvikMinecontroller::kMaxButtons);
    return out;
}

// A creature's drops up to the first one without a name.
size_t drop_count(const mobs::Creature& c) {
    // Without a list the count is zero, so a caller that checks its index against the count never
    // dereferences a null list.
    if (!c.drops) return 0;
    // Counting stops at the first nameless entry, so drops named "a", "b", "", "d" give 2 and "d"
    // gets no button. The result is also the upper bound for the index in take_fields.
    size_t n = 0;
    while (n < c.drops->size() && n < size_t(OrvikMinecontroller::kMaxButtons) && !(*c.drops)[n].name.empty()) ++n;
    return n;
}

// Null both for something that is no creature and for a creature without a list, so the result's
// `drops` can be dereferenced. An empty list still passes.
const mobs::Creature* creature_of(ObjectRef ob) {
    const mobs::Creature* c = ob.entity_as<mobs::Creature>();
    return c && c->drops ? c : nullptr;
}

std::string button(int c, const std::string& item, const std::string& name, const std::string& label) {
    // c counts from 1, columns and rows from 0: c = 20 lands at 19,0 and c = 21 starts the next
    // row at 0,1.
    const int x = (c - 1) % OrvikMinecontroller::kColumns, y = (c - 1) / OrvikMinecontroller::kColumns;
    // Item and label are escaped because brackets, semicolons and commas are form syntax; `name`
    // is only a prefix and a number, so it goes in as it is.
    return "item_image_button[" + std::to_string(x) + "," + std::to_string(y) + ";1,1;" +
           engine::formspec_escape(item) + ";" + name + ";" + engine::formspec_escape(label) + "]";
}

// False for an unregistered name too. The use form asks this to choose between arming and eating
// or selecting, the take form to see whether the bot may lose a wielded tool.
bool usable_tool(engine::Game& game, const std::string& item) {
    const engine::ItemDef* def = game.registry().item(item);
    return def && def->is_tool() && def->on_use;
}

// A punch for nothing, so the target reacts to the player as to any punch.
void nudge(ObjectRef target, ObjectRef player) {
    // The elapsed time of 1 passed below equals this full interval, so the punch counts as a fully
    // drawn one although its damage is 0.
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 1;
    caps.damage_groups["fleshy"] = 0;
    target.punch(player, 1, caps);
}

}  // namespace

std::string OrvikMinecontroller::inventory_form(const TakeRecord& rec, bool take) const {
    const std::string prefix = take ? "take" : "use";
    std::string text = "size[20,10]";
    // A bot is looked for first and serves both forms; a creature has only a take form. An empty
    // inventory still yields the bare size line, which is not "", so an empty form is shown.
    if (const Bot* b = Orvik::is_bot(rec.ob)) {
        int c = 0;
        for (const auto& [item, count] : inventory_entries(*b)) {
            ++c;
            text += button(c, item, prefix + std::to_string(c), "\n" + std::to_string(count));
        }
        return text;
    }
    const mobs::Creature* cr = creature_of(rec.ob);
    if (!cr || !take) return "";
    const size_t n = drop_count(*cr);
    for (size_t i = 0; i < n; ++i)
        text += button(int(i) + 1, (*cr->drops)[i].name, prefix + std::to_string(i + 1), "\n");
    return text;
}

void OrvikMinecontroller::show_inventory(const TakeRecord& rec, bool take) {
    // The text is fixed now and sent after the delay, so a change to the inventory in between does
    // not appear in it.
    std::string text = inventory_form(rec, take);
    if (text.empty()) return;
    const std::string player = rec.username;
    const std::string formname = take ? kTakeForm : kUseForm;
    // Everything is captured by value, since `rec` may be a temporary that is gone when this runs.
    // The player may have left by then, hence the check inside.
    game.scheduler().after(kFormDelay, [this, player, formname, text] {
        if (game.players().is_connected(player)) game.forms().show_formspec(player, formname, text);
    });
}

void OrvikMinecontroller::show_inventory(const Possession& p, bool take) {
    // The temporary record is enough, because the callee copies what its delayed part needs.
    show_inventory(TakeRecord{p.ob, p.username, p.type}, take);
}

void OrvikMinecontroller::take_use(engine::Actor* user, const engine::PointedThing& pointed) {
    if (!user || !pointed.is_object() || !pointed.ref.entity()) return;
    const ObjectRef self = user->object();
    if (!self.is_player()) return;  // a bot's player proxy, or another stand-in
    const std::string name = user->get_player_name();
    if (!game.players().is_connected(name)) return;
    TakeRecord rec{pointed.ref, name, ""};
    if (Orvik::is_bot(pointed.ref))
        rec.type = "inv";
    else if (creature_of(pointed.ref))
        rec.type = "table";
    else
        return;
    // One record per player: using the tool on another target replaces the old one. The submitted
    // fields do not say whose form it was, so take_fields finds the target here.
    userss[name] = rec;
    show_inventory(rec, true);
}

bool OrvikMinecontroller::receive_fields(engine::Actor& player, const std::string& formname,
                                         const engine::FormFields& fields) {
    if (formname == kUseForm) return use_fields(player, fields);
    if (formname == kTakeForm) return take_fields(player, fields);
    return false;
}

std::optional<int> OrvikMinecontroller::pressed(const engine::FormFields& fields, const std::string& prefix) {
    for (const auto& [key, value] : fields) {
        // The key must be longer than the prefix, which guarantees that digits[0] below exists.
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = key.substr(prefix.size());
        // At most four digits without a leading zero keep std::stoi from throwing and the result
        // within 1 to 9999. With prefix "use", "use12" gives 12, while "use0", "use012" and "used"
        // are passed over.
        if (digits.size() > 4 || digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char ch) { return std::isdigit(ch); }))
            continue;
        return std::stoi(digits);
    }
    return std::nullopt;
}

bool OrvikMinecontroller::use_fields(engine::Actor& player, const engine::FormFields& fields) {
    const std::string name = player.get_player_name();
    auto it = users.find(name);
    // Null unless the player possesses a bot right now; a possession that is ending counts as
    // none.
    Bot* b = it != users.end() && !it->second->ending && it->second->orvik ? Orvik::is_bot(it->second->ob) : nullptr;
    if (!b) return true;
    const std::optional<int> c = pressed(fields, "use");
    if (!c) return true;
    const auto entries = inventory_entries(*b);
    // The list is rebuilt from the present inventory, which may have shrunk since the form was
    // shown: with 3 entries left, button 4 is turned away here.
    if (*c > int(entries.size())) {
        game.log().action(kPackage, name + " pressed a use button the bot has no item for");
        return true;
    }
    Possession& p = *it->second;
    const std::string item = entries[size_t(*c - 1)].first;
    const std::string bot = "<" + b->botname + "> ";
    // The order decides the meaning of a press: a usable tool is armed, anything else is tried as
    // food while health is below the maximum, and what is not eaten becomes the item to place.
    if (usable_tool(game, item)) {
        b->tools = {item};
        b->tool_near = 1;
        b->savetool = 1;
        tell(name, bot + item + " is used as tool");
    } else if (p.hp < b->hp_max && orvik.eat && orvik.eat(*b, item)) {
        tell(name, bot + "Health: " + engine::format_number(p.hp));
    } else {
        tell(name, bot + item + " is selected");
        // controller_place builds with this until another item is selected.
        p.selected = item;
    }
    return true;
}

bool OrvikMinecontroller::take_fields(engine::Actor& player, const engine::FormFields& fields) {
    const std::string name = player.get_player_name();
    auto it = userss.find(name);
    if (it == userss.end()) return true;
    // Closing the form or losing the target ends the record, so later submissions for it find
    // nothing and do nothing.
    if (fields.count("quit") || !it->second.ob.valid()) {
        userss.erase(it);
        return true;
    }
    const TakeRecord rec = it->second;
    const std::optional<int> c = pressed(fields, "take");
    engine::Inventory* inv = player.get_inventory();
    if (!c || !inv) return true;
    // pressed never returns less than 1, so this cannot wrap around.
    const size_t index = size_t(*c - 1);

    if (Bot* b = rec.type == "inv" ? Orvik::is_bot(rec.ob) : nullptr) {
        const auto entries = inventory_entries(*b);
        // Without the `invadd` hook nothing is handed out, since the item could not be taken off
        // the bot.
        if (index >= entries.size() || entries[index].second <= 0 || !orvik.invadd) return true;
        const auto [item, count] = entries[index];
        const ItemStack stack(item, count);
        if (!inv->room_for_item("main", stack)) {
            tell(name, kFull);
            return true;
        }
        const ItemStack left = inv->add_item("main", stack);
        // Only what really went over is deducted: with 10 offered and 3 left over, the bot loses
        // 7.
        orvik.invadd(*b, item, -(count - left.count), true);
        if (usable_tool(game, item)) {
            // A tool taken away must also leave the bot's tool list, or the bot would go on naming
            // an item it gave up.
            if (auto t = std::find(b->tools.begin(), b->tools.end(), item); t != b->tools.end()) {
                b->tools.erase(t);
                b->tool_near = 0;
                b->savetool = 1;
            }
        }
        // Taking an entry can shift the numbers of those behind it, so the form is rebuilt with
        // fresh ones.
        show_inventory(rec, true);
        nudge(rec.ob, player.object());
        return true;
    }

    mobs::Creature* cr = rec.type == "table" ? rec.ob.entity_as<mobs::Creature>() : nullptr;
    if (!cr || !cr->drops || index >= drop_count(*cr)) return true;
    // A copy, because the list it comes from is replaced further down.
    const mobs::MobDrop drop = (*cr->drops)[index];
    // Missing bounds count as 1, and min is held to max so that the range is never reversed: min 5
    // with max 3 rolls 3 to 3.
    const int max = drop.max.value_or(1), min = std::min(drop.min.value_or(1), max);
    // Room is tested for the largest possible roll before rolling, so whatever comes out fits.
    if (!inv->room_for_item("main", ItemStack(drop.name, std::max(1, max)))) {
        tell(name, kFull);
        return true;
    }
    // A roll of 0 gives no item, yet the entry is used up all the same.
    const int n = game.random().next(min, max);
    if (n > 0) inv->add_item("main", ItemStack(drop.name, n));
    // The kind's list stays whole: this creature gets its own without the entry.
    auto own = std::make_shared<mobs::Drops>(*cr->drops);
    own->erase(own->begin() + std::ptrdiff_t(index));
    cr->drops = std::move(own);
    show_inventory(rec, true);
    nudge(rec.ob, player.object());
    return true;
}

}  // namespace orvik_minecontroller
