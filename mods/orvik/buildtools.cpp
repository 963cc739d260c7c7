// The building tools: the copy tool scans a box of the world into a plan text a player can paste
// into a kind definition; the generate tool has the house generator build a house on the spot.
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor.hpp"
#include "engine/chat.hpp"
#include "engine/facedir.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

constexpr const char* kCopyTool = "orvik:copy";
constexpr const char* kGenerateTool = "orvik:genbuildingtool";
constexpr const char* kSizeForm = "orvik.buildxy";
constexpr const char* kPlanForm = "orvik.buildxyX";
constexpr const char* kSizeHint = "set area size: <x> <y> <z>";

// The box the generate tool asks for; the house itself may reach up to this far (26 cells wide,
// five storeys of height 5), and none of that may be protected against the player.
constexpr int kTestX = 10, kTestY = 7, kTestZ = 10;
constexpr int kHouseReach = 25;

// The scan signs (x, z) by facing: +z, +x, -z, -x.
constexpr int kSigns[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};

// These three characters separate the fields, sections and entries of a plan; a name holding one
// would be cut apart when plan_pieces reads it back.
bool reserved(const std::string& name) { return name.find_first_of(" +!") != std::string::npos; }

}  // namespace

// Without text it shows the size form, with text the finished plan. Only the size form expects an
// answer that is acted on.
void Orvik::form(const std::string& player, const std::optional<std::string>& text) {
    std::string form_text;
    std::string name = kSizeForm;
    if (!text) {
        // Marks the player as allowed to answer; buildxy_fields refuses a size from anyone without
        // this entry.
        buildtool_users[player] = true;
        form_text = "size[3.5,0.2]field[0,0;3,1;size;;]tooltip[size;" + engine::formspec_escape("size: <x> <y> <z>") +
               "]button_exit[2.5,-0.3;1,1;set;set]";
    } else {
        name = kPlanForm;
        form_text = "size[5,7]textarea[0,0;5,8;text;;" + engine::formspec_escape(*text) + "]tooltip[text;" +
               engine::formspec_escape("Copy the data (CTRL+A, CTRL+C)\nDo not change the code, its exactly calculated") +
               "]";
    }
    // The player may leave before the delay is over, so the step holds copies of the strings and
    // checks the connection again when it runs.
    game.scheduler().after(0.1, [this, player, name, form_text] {
        if (game.players().is_connected(player)) game.forms().show_formspec(player, name, form_text);
    });
}

// Checks the permission, then the tool, then the numbers, and stores the size only when all of
// them pass. It returns true in that case alone.
bool Orvik::buildxy_fields(engine::Actor& player, const engine::FormFields& fields) {
    const std::string name = player.get_player_name();
    // Only the player the form went to, still holding the tool, may set the size.
    if (!buildtool_users.erase(name)) {
        game.log().action("orvik", "size form from " + name + " refused: not shown to them");
        return false;
    }
    engine::Inventory* inv = player.get_inventory();
    if (!inv || !inv->contains_item("main", engine::ItemStack(kCopyTool))) {
        game.log().action("orvik", "size form from " + name + " refused: no copy tool held");
        return false;
    }
    auto it = fields.find("size");
    // A missing field is treated as an empty one: it gives no pieces, the three values stay unset
    // and the player gets the hint.
    const std::string_view size = it == fields.end() ? std::string_view() : std::string_view(it->second);
    const std::vector<std::string_view> parts = plan_pieces(size, ' ');
    std::optional<double> v[3];
    for (size_t i = 0; i < 3 && i < parts.size(); ++i) v[i] = engine::parse_number(parts[i]);
    if (!v[0] || !v[1] || !v[2]) {
        game.chat().send_chat_message_to_player(name, kSizeHint);
        return false;
    }
    // 0 is a valid size and means one node thick, as the scan includes both ends. The comparison
    // with floor refuses fractions, and also NaN, which passes the two range tests.
    for (const std::optional<double>& d : v)
        if (*d < 0 || *d > kMaxCopySize || *d != std::floor(*d)) {
            game.chat().send_chat_message_to_player(name, kSizeHint);
            game.chat().send_chat_message_to_player(
                name, "orvik: each size is a whole number from 0 to " + std::to_string(kMaxCopySize));
            return false;
        }
    // One size is held for the whole mod, not one per player: the last one set applies to whoever
    // places the tool next. Copying does not clear it, so several copies can follow.
    buildingtool = Vec3(*v[0], *v[1], *v[2]);
    game.chat().send_chat_message_to_player(name, "area size set, now place the tool");
    return true;
}

// Scans the box from corner and returns the plan text that PlanReader understands. It returns
// nothing when no size is set, leaving why untouched, or when part of the box is not loaded, with
// the reason in why.
std::optional<std::string> Orvik::copy_plan(Vec3 corner, int facing, std::string* why) {
    if (!buildingtool) return std::nullopt;
    const Vec3 size = *buildingtool;
    const int sx = int(size.x), sy = int(size.y), sz = int(size.z);
    // The mask keeps facing inside the four rows of the table. The box grows away from the player
    // along the axis they look down: facing 0 looks to +z, so z counts up while x counts down from
    // the corner.
    const int xs = kSigns[facing & 3][0], zs = kSigns[facing & 3][1];
    corner = engine::round(corner);

    const bool was = status;
    status = true;  // the markers show the box while it is scanned
    // A map keeps the names sorted, so the needs come out by name, while runs below must keep the
    // order of the scan.
    std::map<std::string, int> needs;
    std::vector<std::pair<std::string, int>> runs;
    int unknown = 0;
    std::optional<Vec3> unloaded;
    // The break further down leaves only the z loop; the test of unloaded in the two outer
    // conditions ends the rest.
    for (int y = 0; y <= sy && !unloaded; ++y)
        for (int x = 0; x <= sx && !unloaded; ++x)
            for (int z = 0; z <= sz; ++z) {
                const Vec3 pos = corner + Vec3(x * xs, y, z * zs);
                std::string name = game.map().get_node(pos).name;
                // One unloaded node abandons the copy, since its real content is unknown and the
                // plan would be wrong there.
                if (name == "ignore") {
                    unloaded = pos;
                    break;
                }
                // A name no bot could place, or one that would break the plan's text, is left empty.
                if (!game.registry().node(name) || reserved(name)) {
                    ++unknown;
                    name = "air";
                }
                // Counted after unusable names were turned into air, so the needs list holds just
                // what a bot has to bring.
                if (name != "air") ++needs[name];
                // Only the shell of the box is marked. With a size of 4 4 4 that is 125 cells less
                // the 27 inside, 98 markers.
                if (x == 0 || x == sx || y == 0 || y == sy || z == 0 || z == sz) showpath(pos, 2);
                // A run goes on across the end of a row or layer, because the reader walks the
                // cells in the same order without a break.
                if (runs.empty() || runs.back().first != name)
                    runs.emplace_back(name, 1);
                else
                    ++runs.back().second;
            }
    // Reached on both outcomes, as the scan is left by break and not by return; a return inside
    // the loops would leave the markers switched on.
    status = was;
    if (unloaded) {
        if (why) *why = "orvik: the area is not loaded at " + engine::to_string(*unloaded) + ", nothing copied";
        return std::nullopt;
    }
    if (unknown > 0)
        game.log().action("orvik", "copy: " + std::to_string(unknown) + " unknown node(s) written as air");

    // For a size of 1 0 1 whose four cells are stone, stone, air, stone, the text is "1 0
    // 1+++stone 3!+stone 2!air 1!stone 1!".
    std::string plan = engine::format_number(size.x) + " " + engine::format_number(size.y) + " " +
                       engine::format_number(size.z) + "+++";
    for (const auto& [name, n] : needs) plan += name + " " + std::to_string(n) + "!";
    plan += "+";
    for (const auto& [name, n] : runs) plan += name + " " + std::to_string(n) + "!";
    return plan;
}

// Asks for a size while none is set; otherwise copies the box at the node pointed at and shows the
// plan to the player.
void Orvik::copy_tool(engine::Actor& player, Vec3 under) {
    const std::string name = player.get_player_name();
    if (!game.players().is_connected(name)) return;
    if (!buildingtool) {
        form(name);
        return;
    }
    const int facing = engine::dir_to_facedir(player.get_look_dir());
    // The size is known to be set here, so the one failure left is an unloaded node, and that
    // fills why.
    std::string why;
    if (std::optional<std::string> plan = copy_plan(under, facing, &why))
        form(name, *plan);
    else
        game.chat().send_chat_message_to_player(name, why);
}

// Tests the whole area before anything is built, so a refusal leaves the world as it was. The
// player is told the name of the first node in the way.
void Orvik::generate_tool(engine::Actor& player, Vec3 under) {
    const std::string name = player.get_player_name();
    if (!game.players().is_connected(name)) return;
    // The node pointed at stays as the ground; the area starts one above it.
    const Vec3 base = engine::round(under) + Vec3(0, 1, 0);
    auto refuse = [&](Vec3 pos) {
        game.chat().send_chat_message_to_player(name, "orvik: area not able: " + game.map().get_node(pos).name);
    };
    for (int y = 0; y <= kTestY; ++y)
        for (int x = 0; x <= kTestX; ++x)
            for (int z = 0; z <= kTestZ; ++z) {
                const Vec3 pos = base + Vec3(x, y, z);
                const engine::NodeDef* def = game.registry().node(game.map().get_node(pos).name);
                // This box must be free as well as open to the player: 11 * 8 * 11 cells, none
                // holding a defined node that cannot be built over. The wider box below is tested
                // for protection only.
                if ((def && !def->buildable_to) || game.protection().is_protected(pos, name)) return refuse(pos);
            }
    // The house clears every cell it covers, which may reach well past the tested box.
    for (int y = 0; y <= kHouseReach; ++y)
        for (int x = 0; x <= kHouseReach; ++x)
            for (int z = 0; z <= kHouseReach; ++z)
                if (const Vec3 pos = base + Vec3(x, y, z); game.protection().is_protected(pos, name))
                    return refuse(pos);
    if (!generate_house) {
        game.log().warning("orvik", "generate tool: no house generator");
        return;
    }
    // The site is made from a position and the player's name here, where the plan reader makes it
    // from a bot.
    generate_house(HouseSite(base, name));
}

void load_buildtools(engine::Game& game, Orvik& o) {
    // The callbacks below stay registered after this function returns and reach the mod through
    // this pointer, so the Orvik object must outlive them.
    Orvik* op = &o;
    auto tool = [&o](const char* name, const char* description, const char* image) {
        engine::ItemDef d;
        d.name = name;
        d.description = description;
        d.range = 7;
        d.inventory_image = image;
        // o.tools is read once, when the tools are registered; changing it later does not alter
        // the group.
        d.groups = {{"not_in_creative_inventory", o.tools}};
        return d;
    };
    engine::ItemDef copy = tool(kCopyTool, "Copy building tool", "default_stick.png^[colorize:#ffff00aa");
    // Using the tool opens the size form even when a size is already set, which is how it gets
    // changed. Placing the tool does the copying.
    copy.on_use = [op](engine::ItemStack, engine::Actor* user, const engine::PointedThing& pointed) {
        if (user && pointed.is_node() && op->game.players().is_connected(user->get_player_name()))
            op->form(user->get_player_name());
        return std::optional<engine::ItemStack>();
    };
    copy.on_place = [op](engine::ItemStack, engine::Actor* placer, const engine::PointedThing& pointed) {
        if (placer && pointed.is_node()) op->copy_tool(*placer, pointed.under);
        return std::optional<engine::ItemStack>();
    };
    game.registry().register_tool(std::move(copy));

    engine::ItemDef gen = tool(kGenerateTool, "Generate building tool", "default_stick.png^[colorize:#ff0000aa");
    gen.on_use = [op](engine::ItemStack, engine::Actor* user, const engine::PointedThing& pointed) {
        if (user && pointed.is_node()) op->generate_tool(*user, pointed.under);
        return std::optional<engine::ItemStack>();
    };
    game.registry().register_tool(std::move(gen));

    game.forms().register_on_player_receive_fields(
        [op](engine::Actor& player, const std::string& formname, const engine::FormFields& fields) {
            // The plan form has nothing to answer, so its events end here along with those of
            // foreign forms.
            if (formname != kSizeForm) return false;
            if (!fields.count("set")) {
                // Closed without setting: the form is no longer open to them.
                if (fields.count("quit")) op->buildtool_users.erase(player.get_player_name());
                return false;
            }
            return op->buildxy_fields(player, fields);
        });
}

}  // namespace orvik
