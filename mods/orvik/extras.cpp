// Optional package hooks (armour, bows, farming, bones, signals, the wielded-item display), the
// bot model search and the framework's chat command.
#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/chat.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik {

using engine::Table;
using engine::TablePtr;
using engine::Value;

namespace {

// One more than the armour groups below. armor_item fills only the first five; the sixth stays
// transparent unless a saved record sets it.
constexpr int kTextureSlots = 6;

// The armour groups in slot order: head 1, torso 2, legs 3, feet 4, shield 5.
constexpr std::array<const char*, 5> kSlotGroups = {"armor_head", "armor_torso", "armor_legs", "armor_feet",
                                                    "armor_shield"};

// Maps an index of kSlotGroups to its field and returns a reference, so armor_item can both
// compare and write through it. The two orders must stay the same; any index past 3 means the
// shield.
double& slot_value(Bot::Armor& a, size_t slot) {
    switch (slot) {
        case 0: return a.head;
        case 1: return a.torso;
        case 2: return a.legs;
        case 3: return a.feet;
        default: return a.shield;
    }
}

std::string joined(const std::vector<std::string>& textures) {
    std::string out;
    for (const std::string& t : textures) {
        // The separator goes only between names, giving "a.png^b.png", which the engine draws as
        // one texture laid over the other. An empty list gives an empty string.
        if (!out.empty()) out += '^';
        out += t;
    }
    return out;
}

std::string first_texture(const Bot& bot) {
    auto props = bot.object.get_properties();
    return props && !props->textures.empty() ? props->textures.front() : std::string();
}

// A texture the saved text could not carry (its separators) would spoil the whole record, so it
// is saved as the transparent texture instead.
std::string savable(const std::string& texture) {
    return texture.find_first_of(" *?=") == std::string::npos ? texture : Orvik::kArmorTransparent;
}

// Tries the number key and then the same number as text, so a list keyed by 3 or by "3" reads
// alike. The result refers to scratch and is overwritten by the next call with it.
const Value& lookup(const Table& t, int i, Value& scratch) {
    scratch = t.get(Value(i));
    if (scratch.is_nil()) scratch = t.get(Value(std::to_string(i)));
    return scratch;
}

// Gives a full record for a bot with armour, a record with only the item texture for a bot that
// merely shows an item, and null when there is neither. load_armor tells the first two apart by
// the "armor" entry.
TablePtr save_armor(Bot& bot) {
    if (bot.armor) {
        auto r = Table::make();
        const Bot::Armor& a = *bot.armor;
        r->set("skin_texture", savable(bot.skin_texture));
        auto textures = Table::make();
        for (const std::string& t : bot.armor_textures) textures->push(savable(t));
        r->set("armor_textures", textures);
        auto rec = Table::make();
        rec->set("level", a.level);
        rec->set("head", a.head);
        rec->set("torso", a.torso);
        rec->set("legs", a.legs);
        rec->set("feet", a.feet);
        rec->set("shield", a.shield);
        rec->set("heal", a.heal);
        rec->set("hp", a.hp);
        r->set("armor", rec);
        r->set("item_texture", bot.item_texture.empty() ? std::string(Orvik::kArmorTransparent)
                                                         : savable(bot.item_texture));
        // The hit point limit from before any armour is saved beside the raised one. Without it, a
        // restored bot would count its armour bonus into the base when it next puts on a piece.
        r->set("ohp_max", bot.ohp_max.value_or(bot.hp_max));
        r->set("hp_max", bot.hp_max);
        return r;
    }
    if (!bot.item_texture.empty()) {
        auto r = Table::make();
        r->set("item_texture", savable(bot.item_texture));
        return r;
    }
    return nullptr;
}

// Restores either form written by save_armor. The bot's fields are filled first and the look is
// set from them last.
void load_armor(Orvik& o, Bot& bot, const Table& record) {
    const Value item = record.get("item_texture");
    if (const Table* rec = record.get("armor").table()) {
        Bot::Armor a;
        const std::pair<const char*, double Bot::Armor::*> keys[] = {
            {"level", &Bot::Armor::level}, {"head", &Bot::Armor::head},   {"torso", &Bot::Armor::torso},
            {"legs", &Bot::Armor::legs},   {"feet", &Bot::Armor::feet},   {"shield", &Bot::Armor::shield},
            {"heal", &Bot::Armor::heal},   {"hp", &Bot::Armor::hp}};
        // A key missing from the record reads as 0.
        for (const auto& [key, member] : keys) a.*member = rec->get(key).as_number(0);
        bot.armor = a;
        // All slots start transparent, so a short or missing list leaves no gaps. The saved list
        // counts from 1, the vector from 0.
        bot.armor_textures.assign(kTextureSlots, Orvik::kArmorTransparent);
        if (const Table* list = record.get("armor_textures").table()) {
            Value scratch;
            for (int i = 1; i <= kTextureSlots; ++i)
                if (const Value& v = lookup(*list, i, scratch); !v.is_nil()) bot.armor_textures[i - 1] = v.as_string();
        }
        const Value skin = record.get("skin_texture");
        // The current first texture stands in for a missing skin. It has to be read before
        // armor_look replaces the textures.
        bot.skin_texture = skin.is_nil() || skin.as_string().empty() ? first_texture(bot) : skin.as_string();
        if (!item.is_nil()) bot.item_texture = item.as_string();
        // Text is accepted as well as numbers. This comes before hp_max is restored, so that its
        // fallback is the bot's present limit and not the saved, raised one.
        if (Value v = record.get("ohp_max"); v.is_number() || v.is_string()) bot.ohp_max = v.as_int(bot.hp_max);
        if (Value v = record.get("hp_max"); v.is_number() || v.is_string()) bot.hp_max = v.as_int(bot.hp_max);
        o.armor_look(bot);
        return;
    }
    if (item.is_nil() || item.as_string().empty()) return;
    // No armour from here on, only an item to show. The skin is taken before the texture list is
    // replaced by the three layers: skin, armour, item.
    bot.skin_texture = first_texture(bot);
    bot.item_texture = item.as_string();
    auto props = bot.object.get_properties();
    if (!props) return;
    props->mesh = Orvik::kArmorModel;
    props->textures = {bot.skin_texture, Orvik::kArmorTransparent, bot.item_texture};
    bot.object.set_properties(*props);
}

// Heals a bot wearing healing armour after a punch, towards the hit points the armour keeps.
void armor_heal(Orvik& o, Bot& bot) {
    if (bot.usearmor != 1 || !bot.armor || bot.armor->heal <= 0) return;
    const int cur = bot.object.get_hp().value_or(0);
    // Only a bot below its armour's hit points heals: a negative gain would hurt it.
    if (cur <= 0 || cur >= bot.armor->hp) return;
    // The armour gives back a twentieth of the gap for each point of heal. At 10 hit points, with
    // 20 kept by the armour and a heal of 4, the gain is 10 * 4 * 0.05 = 2. A heal of 20 closes
    // the whole gap, and the minimum below caps anything higher.
    const double gain = engine::round_coord((bot.armor->hp - cur) * bot.armor->heal * 0.05);
    const int now = int(std::min(double(cur) + gain, bot.armor->hp));
    bot.object.set_hp(now);
    bot.hp = now;
    // The healed value becomes the new target, so in that example the armour now keeps 12 instead
    // of 20. The target sinks with each healing until armor_item sets it again.
    bot.armor->hp = now;
    o.showhp(bot, true);
}

// Puts the item on if it is armour at least as good as what is worn, and returns false if it is
// refused. A bot that does not use armour returns true with nothing changed.
bool armor_item(Orvik& o, Bot& bot, const std::string& item) {
    if (bot.usearmor != 1) return true;
    const engine::ItemDef* def = o.game.registry().item(item);
    if (bot.visual != "mesh" || !def) return false;
    std::array<double, 5> values{};
    std::optional<size_t> slot;
    for (size_t i = 0; i < kSlotGroups.size(); ++i) {
        values[i] = def->group(kSlotGroups[i]);
        // An item may count in several groups. All their values are kept, but the first group
        // found decides which texture slot it takes.
        if (values[i] != 0 && !slot) slot = i;
    }
    const double heal = def->group("armor_heal");
    // An item with no slot still passes if it heals.
    if (!slot && heal == 0) return false;

    const int cur = bot.object.get_hp().value_or(0);
    if (!bot.armor) {
        Bot::Armor a;
        a.hp = cur;
        bot.armor = a;
        bot.armor_textures.assign(kTextureSlots, Orvik::kArmorTransparent);
        if (bot.skin_texture.empty()) bot.skin_texture = first_texture(bot);
        // Remembered before the limit is raised, because every later total is worked out from it.
        bot.ohp_max = bot.hp_max;
    }
    if (!bot.ohp_max) bot.ohp_max = bot.hp_max;
    if (bot.armor_textures.size() != size_t(kTextureSlots))
        bot.armor_textures.resize(kTextureSlots, Orvik::kArmorTransparent);
    Bot::Armor& a = *bot.armor;
    // All groups are compared before any is written, so a refused item leaves the worn values
    // untouched. With torso 10 worn, an item of torso 5 and legs 10 is refused as a whole; an
    // equal value is accepted.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != 0 && values[i] < slot_value(a, i)) return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != 0) slot_value(a, i) = values[i];
    // Healing does not add up over pieces: the strongest value counts.
    a.heal = std::max(a.heal, heal);

    a.level = a.head + a.torso + a.legs + a.feet + a.shield;
    // Added to the base and not to the current limit, so exchanging a piece does not stack. With a
    // base of 20, head 2 and torso 5 give 27; a torso of 8 in place of the 5 gives 30.
    bot.hp_max = *bot.ohp_max + int(a.level);
    // Also resets the target that armor_heal has lowered.
    a.hp = bot.hp_max;
    // A dying bot is not brought back by armour it drops.
    if (cur > 0 && cur < bot.hp_max) {
        bot.object.set_hp(bot.hp_max);
        bot.hp = bot.hp_max;
    }
    // Tells the next glimbarr call that the item is worn and should not be shown in the hand as
    // well.
    bot.addedarmor = true;
    if (slot) {
        std::string texture = def->field("texture").as_string();
        // Without a texture field the file name is formed from the item name: "demo:helm" becomes
        // "demo_helm.png".
        if (texture.empty()) {
            texture = item;
            std::replace(texture.begin(), texture.end(), ':', '_');
            texture += ".png";
        }
        bot.armor_textures[*slot] = texture;
    }
    o.armor_look(bot);
    o.showhp(bot, true);
    return true;
}

// Shows an item in the third texture layer, keeping skin and armour as they are. Returns false
// when the bot or the item cannot be shown.
bool glimbarr(Orvik& o, Bot& bot, const std::string& item) {
    const engine::ItemDef* def = o.game.registry().item(item);
    if (bot.usearmor != 1 || bot.visual != "mesh" || !def) return false;
    if (bot.addedarmor) {
        // The flag is used up here, so only one call is skipped after a piece of armour is put on.
        bot.addedarmor = false;
        return true;
    }
    std::string texture = def->inventory_image;
    // An item without an inventory image falls back to its first node tile; with neither, the look
    // stays unchanged.
    if (texture.empty())
        if (const engine::NodeDef* node = o.game.registry().node(item); node && !node->tiles.empty())
            texture = node->tiles.front();
    if (texture.empty()) return false;
    auto props = bot.object.get_properties();
    if (!props) return false;
    if (bot.skin_texture.empty()) bot.skin_texture = props->textures.empty() ? std::string() : props->textures.front();
    bot.item_texture = texture;
    props->mesh = Orvik::kArmorModel;
    props->textures = {bot.skin_texture, bot.armor ? joined(bot.armor_textures) : Orvik::kArmorTransparent,
                       bot.item_texture};
    bot.object.set_properties(*props);
    return true;
}

void add_crops(Orvik& o) {
    const std::vector<std::string> grass = {"default:grass_1", "default:grass_2", "default:grass_3",
                                            "default:grass_4", "default:grass_5"};
    // The assignment replaces the whole crop table, so crops entered earlier do not survive it.
    o.farming = std::map<std::string, Crop>{
        {"wheat", Crop{.seed = "farming:seed_wheat", .ground = "farming:soil_wet", .ground_group = "soil",
                       .area = 2, .source = "default:water_source", .dig = grass}},
        {"cotton", Crop{.seed = "farming:seed_cotton", .ground = "farming:soil_wet", .ground_group = "soil",
                        .area = 2, .source = "default:water_source", .dig = {"default:junglegrass"}}},
    };
}

void register_force_farming(Orvik& o) {
    engine::ItemDef def;
    def.name = Orvik::kForceFarming;
    def.description = "Force a bot to farming";
    def.range = 7;
    def.inventory_image = "default_stick.png^farming_wheat_seed.png";
    // The value is read once, at registration; changing tools later does not affect this item.
    def.groups["not_in_creative_inventory"] = o.tools;
    Orvik* op = &o;
    def.on_use = [op](engine::ItemStack, engine::Actor*, const engine::PointedThing& pointed)
        -> std::optional<engine::ItemStack> {
        if (!pointed.is_object()) return std::nullopt;
        Bot* bot = Orvik::is_bot(pointed.ref);
        if (!bot) return std::nullopt;
        // The bot's own position becomes its home and its current need is dropped before the task
        // starts, so farming begins from where it stands. Returning nothing on every path leaves
        // the item stack to the engine.
        if (auto pos = bot->object.get_pos()) bot->home = *pos;
        bot->need.reset();
        if (op->task_farming) op->task_farming(*bot);
        return std::nullopt;
    };
    o.game.registry().register_tool(std::move(def));
}

// Collects the registered tools with a positive armor_use group. The row is built anew and
// replaces the old one, so a second call picks up later items without listing earlier ones twice.
void armor_tools_row(Orvik& o) {
    ToolsHandlerRow row{.try_to_craft = true};
    for (const engine::ItemDef* def : o.game.registry().items())
        if (def->is_tool() && def->group("armor_use") > 0) row.tools.push_back(def->name);
    o.tools_handler[Orvik::kArmorPackage] = std::move(row);
}

}  // namespace

// Takes the first candidate whose file can be opened, so the order of the table is the order of
// preference and the armour model is the last resort. Without a lookup function no package is
// found and the result is false.
bool Orvik::find_model(const PackageDirFn& dir_of) {
    const std::pair<const char*, const char*> candidates[] = {
        {kPlayerApiPackage, "character.b3d"}, {kPlayerApiPackage, "character.x"},
        {"default", "character.b3d"},         {"default", "character.x"},
        {kArmorPackage, kArmorModel}};
    for (const auto& [package, file] : candidates) {
        const std::optional<std::string> dir = dir_of ? dir_of(package) : std::nullopt;
        if (!dir) continue;
        if (!std::ifstream(*dir + "/models/" + file)) continue;
        character_model = file;
        if (std::string(package) == kArmorPackage) use_armor_model = true;
        game.log().action("orvik", std::string("model ") + package + "/" + file + " found");
        return true;
    }
    game.log().error("orvik", "error: no model found");
    return false;
}

// Rebuilds the mesh and all three layers from the bot's fields, not from its current look, so it
// can be called again after any change. Empty layers get the transparent texture to keep the
// others in their places.
void Orvik::armor_look(Bot& bot) {
    auto props = bot.object.get_properties();
    if (!props) return;
    props->mesh = kArmorModel;
    props->textures = {bot.skin_texture, bot.armor ? joined(bot.armor_textures) : std::string(kArmorTransparent),
                       bot.item_texture.empty() ? std::string(kArmorTransparent) : bot.item_texture};
    bot.object.set_properties(*props);
}

// The first match wins: "status=true count" switches the status on and prints no count. Unknown
// text gives an empty answer.
std::string Orvik::orvik_command(const std::string& param) {
    // Plain text search: the parameter is never a pattern.
    if (param.find("status=true") != std::string::npos) {
        status = true;
        return "<orvik> bot status on";
    }
    if (param.find("status=false") != std::string::npos) {
        status = false;
        return "<orvik> bot status off";
    }
    if (param.find("count") != std::string::npos) {
        int npcs = 0, monsters = 0;
        for (engine::ObjectRef obj : active) {
            const Bot* b = is_bot(obj);
            if (!b) continue;
            if (b->type == "monster") ++monsters;
            else ++npcs;
        }
        // The last number was set by the latest call to max, while the two before it are counted
        // now, so they need not add up.
        return "<orvik> max:" + std::to_string(max_new_bots) + " by self:" + std::to_string(npcs) +
               " monsters by self:" + std::to_string(monsters) + " bots: " + std::to_string(active_num);
    }
    return "";
}

void Orvik::package_hooks(const PackageDirFn& dir_of) {
    // Holds the lookup by reference, so it may be used only during this call. The delayed function
    // below therefore captures the finished answer, farming_present, instead.
    auto present = [&dir_of](const std::string& package) { return dir_of && dir_of(package).has_value(); };
    find_model(dir_of);
    const bool farming_present = present(kFarmingPackage);
    if (farming_present) {
        add_crops(*this);
        register_force_farming(*this);
    } else {
        farming.reset();
    }
    // The qualified name picks the free function of this file; inside a member function the bare
    // name would mean the hook itself.
    if (present(kGlimbarPackage)) glimbarr = [this](Bot& b, const std::string& item) { return orvik::glimbarr(*this, b, item); };
    if (present(kArmorPackage)) {
        armor_tools_row(*this);
        armor = [this](Bot& b, double) { armor_heal(*this, b); };
        armor_item = [this](Bot& b, const std::string& item) { return orvik::armor_item(*this, b, item); };
        loaddata["armor"] = [this](Bot& b, const Table& record) { load_armor(*this, b, record); };
        savedata["armors"] = [](Bot& b, Table&) { return save_armor(b); };
    }
    if (present(kBowsPackage))
        tools_handler[kBowsPackage] = ToolsHandlerRow{.use = true, .tool_group = "bow", .amo_group = "arrow",
                                                      .amo_index = 1, .tool_index = 2, .tool_reuse = 1,
                                                      .tool_near = 0, .tool_see = 1, .tool_chance = 3};
    // The settings file replaces the node handler table after this file, so these rows come later.
    game.scheduler().after(1, [this, farming_present] {
        if (bones) nodes_handler["bones:bones"] = NodeHandler{.action = "dig"};
        if (has_signals)
            for (const char* node : {signals::kSwitchOff, signals::kSwitchOn, signals::kButtonOff}) nodes_handler[node] = NodeHandler{.action = "punch"};
        if (farming_present)
            for (const char* node : {"farming:wheat_7", "farming:wheat_8", "farming:cotton_7", "farming:cotton_8"})
                nodes_handler[node] = NodeHandler{.action = "dig"};
    });
}

void load_extras(engine::Game& game, Orvik& o) {
    engine::Packages& packages = game.packages();
    // The package must be known before its directory is asked for; both failures reach
    // package_hooks as an absent package.
    o.package_hooks([&packages](const std::string& package) -> std::optional<std::string> {
        if (!packages.known(package)) return std::nullopt;
        auto dir = packages.dir(package);
        return dir ? std::optional<std::string>(dir->string()) : std::nullopt;
    });
    Orvik* op = &o;
    // Armour of packages loaded after the framework (the shields) counts too.
    if (o.tools_handler.count(Orvik::kArmorPackage))
        game.packages().register_on_loaded([op] { armor_tools_row(*op); });
    game.chat().register_chatcommand(
        "orvik", engine::ChatCommand{.params = "",
                                     .description = "orvik settings",
                                     .privs = {"server"},
                                     .func = [op](const std::string&, const std::string& param) {
                                         // The command reports success for any parameter,
                                         // including one that orvik_command answers with empty
                                         // text.
                                         return std::pair<bool, std::string>(true, op->orvik_command(param));
                                     }});
}

}  // namespace orvik
