// The hand and the 24 tools: pickaxes, shovels, axes and swords in six materials, then the key.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/registry.hpp"
#include "mods/default/default.hpp"

namespace default_ {

namespace {

constexpr double NA = std::numeric_limits<double>::quiet_NaN();  // no time for that rating

struct ToolRow {
    const char* name;
    double full_punch_interval;
    int max_drop_level;
    double times[3];  // ratings 1, 2, 3
    int uses;
    int maxlevel;
    int fleshy;
};

// Each tool has one group capability: pickaxes cracky, shovels crumbly, axes choppy, swords snappy.
const ToolRow kTools[] = {
    // name                     interval drop  times 1 / 2 / 3       uses maxlvl fleshy
    {"default:pick_wood",        1.2,     0,   {NA, NA, 1.60},       10,  1,     2},
    {"default:pick_stone",       1.3,     0,   {NA, 2.0, 1.00},      20,  1,     3},
    {"default:pick_steel",       1.0,     1,   {4.00, 1.60, 0.80},   20,  2,     4},
    {"default:pick_bronze",      1.0,     1,   {4.00, 1.60, 0.80},   30,  2,     4},
    {"default:pick_mese",        0.9,     3,   {2.4, 1.2, 0.60},     20,  3,     5},
    {"default:pick_diamond",     0.9,     3,   {2.0, 1.0, 0.50},     30,  3,     5},
    {"default:shovel_wood",      1.2,     0,   {3.00, 1.60, 0.60},   10,  1,     2},
    {"default:shovel_stone",     1.4,     0,   {1.80, 1.20, 0.50},   20,  1,     2},
    {"default:shovel_steel",     1.1,     1,   {1.50, 0.90, 0.40},   30,  2,     3},
    {"default:shovel_bronze",    1.1,     1,   {1.50, 0.90, 0.40},   40,  2,     3},
    {"default:shovel_mese",      1.0,     3,   {1.20, 0.60, 0.30},   20,  3,     4},
    {"default:shovel_diamond",   1.0,     1,   {1.10, 0.50, 0.30},   30,  3,     4},
    {"default:axe_wood",         1.0,     0,   {NA, 3.00, 1.60},     10,  1,     2},
    {"default:axe_stone",        1.2,     0,   {3.00, 2.00, 1.30},   20,  1,     3},
    {"default:axe_steel",        1.0,     1,   {2.50, 1.40, 1.00},   20,  2,     4},
    {"default:axe_bronze",       1.0,     1,   {2.50, 1.40, 1.00},   30,  2,     4},
    {"default:axe_mese",         0.9,     1,   {2.20, 1.00, 0.60},   20,  3,     6},
    {"default:axe_diamond",      0.9,     1,   {2.10, 0.90, 0.50},   30,  2,     7},
    {"default:sword_wood",       1.0,     0,   {NA, 1.6, 0.40},      10,  1,     2},
    {"default:sword_stone",      1.2,     0,   {NA, 1.4, 0.40},      20,  1,     4},
    {"default:sword_steel",      0.8,     1,   {2.5, 1.20, 0.35},    30,  2,     6},
    {"default:sword_bronze",     0.8,     1,   {2.5, 1.20, 0.35},    40,  2,     6},
    {"default:sword_mese",       0.7,     1,   {2.0, 1.00, 0.35},    30,  3,     7},
    {"default:sword_diamond",    0.7,     1,   {1.90, 0.90, 0.30},   40,  3,     8},
};

struct Word {
    const char* key;
    const char* word;
};
// Kind: the word in the description and the dig group it works on.
struct Kind {
    const char* key;
    const char* word;
    const char* group;
};
const Kind kKinds[] = {
    {"pick", "Pickaxe", "cracky"}, {"shovel", "Shovel", "crumbly"}, {"axe", "Axe", "choppy"}, {"sword", "Sword", "snappy"}};
const Word kMaterials[] = {{"wood", "Wooden"}, {"stone", "Stone"},  {"steel", "Steel"},
                           {"bronze", "Bronze"}, {"mese", "Mese"}, {"diamond", "Diamond"}};

engine::GroupCap groupcap(const double (&times)[3], int uses, int maxlevel) {
    engine::GroupCap cap;
    for (int rating = 1; rating <= 3; ++rating)
        if (!std::isnan(times[rating - 1])) cap.times[rating] = times[rating - 1];
    cap.uses = uses;
    cap.maxlevel = maxlevel;
    return cap;
}

void register_hand(engine::Game& game) {
    engine::ItemDef hand;
    // The item with the empty name: what a player digs and punches with when holding nothing.
    hand.name = ":";
    hand.wield_image = "wieldhand.png";
    hand.wield_scale = {1, 1, 2.5};
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 0.9;
    caps.max_drop_level = 0;
    caps.groupcaps["crumbly"] = groupcap({NA, 3.00, 0.70}, 0, 1);
    caps.groupcaps["snappy"] = groupcap({NA, NA, 0.40}, 0, 1);
    // No maxlevel given: the engine's default.
    caps.groupcaps["oddly_breakable_by_hand"] = groupcap({3.50, 2.00, 0.70}, 0, engine::GroupCap{}.maxlevel);
    caps.damage_groups["fleshy"] = 1;
    hand.tool_capabilities = caps;
    // Registered as the one item of type "none".
    game.registry().register_craftitem(hand).type = engine::ItemType::None;
}

}  // namespace

void register_tools(engine::Game& game, Default&) {
    register_hand(game);

    for (const ToolRow& row : kTools) {
        const std::string name = row.name;
        const std::string rest = name.substr(name.find(':') + 1);
        const std::string kind_key = rest.substr(0, rest.find('_'));
        const std::string material_key = rest.substr(rest.find('_') + 1);
        const Kind* kind = nullptr;
        const Word* material = nullptr;
        for (const Kind& k : kKinds)
            if (kind_key == k.key) kind = &k;
        for (const Word& m : kMaterials)
            if (material_key == m.key) material = &m;
        if (!kind || !material) continue;  // the table is fixed: every row names a known kind and material

        engine::ItemDef def;
        def.name = name;
        def.description = std::string(material->word) + " " + kind->word;
        def.inventory_image = "default_tool_" + material_key + kind_key + ".png";
        if (kind_key == "shovel") def.wield_image = def.inventory_image + "^[transformR90";
        if (material_key == "wood") def.groups = {{"flammable", 2}};
        engine::ToolCapabilities caps;
        caps.full_punch_interval = row.full_punch_interval;
        caps.max_drop_level = row.max_drop_level;
        caps.groupcaps[kind->group] = groupcap(row.times, row.uses, row.maxlevel);
        caps.damage_groups["fleshy"] = row.fleshy;
        def.tool_capabilities = caps;
        def.sound.breaks.name = "default_tool_breaks";
        game.registry().register_tool(def);
    }

    // The key of a lock; what it opens is in its metadata, set when a skeleton key is used.
    engine::ItemDef key;
    key.name = "default:key";
    key.description = "Key";
    key.inventory_image = "default_key.png";
    key.groups = {{"key", 1}, {"not_in_creative_inventory", 1}};
    key.stack_max = 1;
    game.registry().register_tool(key);
}

}  // namespace default_
