#pragma once
// Games for the fuzz targets that need the packages, and a driver that plays a fuzz input as a
// client would on a player's open form.
//
// A game is made once per process (building one per input would make fuzzing a hundred times
// slower): in memory, multi-player, over a flat loaded world (stone up to y = -4, dirt to -1,
// grass at 0; nodes -32..31 on every axis), noon, with two players standing at the origin:
// kOwner with every privilege and kStranger with the defaults, a stranger to what kOwner owns.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/forms.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/inventories.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "fuzz/check.hpp"

namespace fuzz {

inline constexpr const char* kOwner = "ann";
inline constexpr const char* kStranger = "bob";
inline constexpr int kGround = 0;

struct Setup {
    std::vector<std::string> packages{};  // loaded after "builtin"; empty: every game package
    std::string world{};                   // with every game package: the world's own ones too
    std::map<std::string, std::string> settings{};  // set before the packages load
    bool players = true;
};

inline std::unique_ptr<engine::Game> make_game(const Setup& setup) {
    setenv("VOXEL_LOG_LEVEL", "none", 0);
    auto game = std::make_unique<engine::Game>(engine::GameOptions{.seed = 1, .singleplayer = false});
    // The blocks next to the players are enough for what the targets do, and each step of the
    // periodic node actions then costs a tenth.
    game->settings().set("active_block_range", "1");
    for (const auto& [key, value] : setup.settings) game->settings().set(key, value);
    game->map().set_generator({});
    bool loaded;
    if (setup.packages.empty()) {
        loaded = game->packages().load_all(setup.world);
    } else {
        std::vector<std::string> names = setup.packages;
        if (game->packages().known("builtin")) names.insert(names.begin(), "builtin");
        loaded = game->packages().load(names);
    }
    FUZZ_CHECK(loaded, "the packages load");
    FUZZ_CHECK(game->map().emerge_area({-32, -32, -32}, {31, 31, 31}), "the world loads");
    engine::Registry& reg = game->registry();
    const engine::content_t air = reg.id_of("air"), stone = reg.id_of("default:stone"),
                            dirt = reg.id_of("default:dirt"), grass = reg.id_of("default:dirt_with_grass");
    engine::VoxelManip vm(game->map());
    vm.read_from_map({-32, -32, -32}, {31, 31, 31});
    const engine::VoxelArea& area = vm.area();
    for (int z = area.emin.z; z <= area.emax.z; ++z)
        for (int y = area.emin.y; y <= area.emax.y; ++y)
            for (int x = area.emin.x; x <= area.emax.x; ++x)
                vm.data()[area.index(x, y, z)] = y > kGround ? air : y == kGround ? grass : y >= kGround - 3 ? dirt : stone;
    vm.write_to_map();
    game->set_time_of_day(0.5);
    if (setup.players) {
        for (const char* name : {kOwner, kStranger}) {
            FUZZ_CHECK(game->players().join(name).valid(), "the players join");
            game->players().get(name)->set_pos({0, kGround + 0.5, 0});
        }
        std::set<std::string> all;
        for (const auto& [priv, def] : game->players().registered_privileges()) all.insert(priv);
        game->players().set_player_privs(kOwner, all);
    }
    game->run(0.5);  // deferred starts of the packages
    return game;
}

// A package's table; the target stops when the package is not loaded.
template <class T>
T* table(engine::Game& game, const char* package) {
    T* t = game.table<T>(package);
    FUZZ_CHECK(t, std::string("the package \"") + package + "\" is loaded");
    return t;
}

// Puts the item in the player's hand and places it on the top of the node at `under`, or uses
// it on that node.
inline void place(engine::Game& game, engine::Player& p, const std::string& item, engine::Vec3 under) {
    p.set_wielded_item(engine::ItemStack(item));
    game.interact().place_item(p, engine::PointedThing::node(under, under + engine::Vec3(0, 1, 0)));
}
inline void use(engine::Game& game, engine::Player& p, const std::string& item, engine::Vec3 under) {
    p.set_wielded_item(engine::ItemStack(item));
    game.interact().use_item(p, engine::PointedThing::node(under, under + engine::Vec3(0, 1, 0)));
}
// A right-click on the node with whatever the player holds.
inline void rightclick(engine::Game& game, engine::Player& p, engine::Vec3 pos) {
    game.interact().place_item(p, engine::PointedThing::node(pos, pos + engine::Vec3(0, 1, 0)));
}

// Texts a client may send that code reading fields trips over.
inline const std::vector<std::string>& tricky_values() {
    static const std::vector<std::string> values = {
        "", "true", "false", "0", "1", "-1", "3", "10", "65535", "65536", "2147483647", "2147483648",
        "-2147483649", "1e308", "1e999", "-1e999", "nan", "inf", "0x7fffffff", "1.5", " 2 ", "CHG:1", "DCL:1",
        "CHG:0", "CHG:99999", "DCL:-1", "#ff0000", "#12345678", "${text}", "\\", "]", ";", ",", "?=*",
        "a b", "\n", "\r", std::string(1, '\0'), std::string(3000, 'x'),
    };
    return values;
}

// Plays a fuzz input as a client: field submissions built from what the open form offers (and
// forged ones), inventory moves between the lists it shows and the player's own, short steps of
// the game and, through `open`, the player opening the form again.
class FormDriver {
public:
    explicit FormDriver(engine::Game& game) : game_(game) {}

    // Opens the form for that player (a right-click, an item used); may do nothing for a player
    // who may not open it.
    std::function<void(engine::Player& p, FuzzedDataProvider& in)> open;
    enum class Action { Open, Run, Move, Submit };
    // Called after every action, with the player who acted, for the target's checks.
    std::function<void(engine::Player& p, Action a)> after_each;
    // Called before and after each inventory move, with the move and whether it was carried out.
    std::function<void(engine::Player& p, const engine::InventoryAction& a)> before_move;
    std::function<void(engine::Player& p, const engine::InventoryAction& a, bool moved)> after_move;

    void play(FuzzedDataProvider& in, int max_actions = 16) {
        for (int i = 0; i < max_actions && in.remaining_bytes() > 0; ++i) {
            engine::Player& p = *game_.players().get(in.ConsumeIntegralInRange(0, 3) == 0 ? kStranger : kOwner);
            Action a;
            switch (in.ConsumeIntegralInRange(0, 7)) {
                case 0:
                    a = Action::Open;
                    if (open) open(p, in);
                    break;
                case 1:
                    a = Action::Run;
                    game_.run(in.ConsumeIntegralInRange(1, 6) * 0.1);
                    break;
                case 2:
                case 3:
                    a = Action::Move;
                    move(p, in);
                    break;
                default:
                    a = Action::Submit;
                    submit(p, in);
                    break;
            }
            if (after_each) after_each(p, a);
        }
    }

    void submit(engine::Player& p, FuzzedDataProvider& in) {
        const std::optional<engine::OpenForm> form = game_.forms().open_form(p.name());
        std::string formname = form ? form->formname : "";
        if (in.ConsumeIntegralInRange(0, 15) == 0) formname = in.ConsumeRandomLengthString(32);
        std::vector<const engine::FormElement*> offered;
        if (form)
            for (const engine::FormElement& e : form->elements)
                if (e.submits()) offered.push_back(&e);
        engine::FormFields fields;
        const int n = in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < n; ++i) {
            const int kind = in.ConsumeIntegralInRange(0, 9);
            if (kind == 0) {
                fields["quit"] = "true";
            } else if (kind == 1) {
                fields[in.ConsumeBool() ? "key_enter" : "key_enter_field"] = offered.empty() ? "" : pick(in, offered)->name;
            } else if (kind == 2 || offered.empty()) {
                fields[in.ConsumeRandomLengthString(24)] = in.ConsumeRandomLengthString(64);
            } else {
                const engine::FormElement& e = *pick(in, offered);
                fields[e.name] = value_for(e, in);
            }
        }
        game_.forms().submit(p.name(), formname, fields);
    }

    void move(engine::Player& p, FuzzedDataProvider& in) {
        struct Shown {
            engine::InventoryLocation loc;
            std::string list;
        };
        std::vector<Shown> lists;
        const std::optional<engine::OpenForm> form = game_.forms().open_form(p.name());
        std::optional<engine::Vec3> context = form ? form->node_pos : std::nullopt;
        if (form)
            for (const engine::FormElement& e : form->elements)
                if (e.type == "list")
                    if (auto loc = engine::parse_inventory_location(e.location, p.name(), context))
                        lists.push_back({*loc, e.list});
        for (const char* own : {"main", "craft", "craftpreview"})
            lists.push_back({engine::InventoryLocation::player(p.name()), own});
        const Shown& from = lists[in.ConsumeIntegralInRange<size_t>(0, lists.size() - 1)];
        const Shown& to = lists[in.ConsumeIntegralInRange<size_t>(0, lists.size() - 1)];
        engine::InventoryAction a;
        a.from = from.loc;
        a.from_list = from.list;
        a.from_index = index_in(from.loc, from.list, in);
        a.to = to.loc;
        a.to_list = to.list;
        a.to_index = index_in(to.loc, to.list, in);
        a.count = in.ConsumeIntegralInRange(-1, 100);
        if (before_move) before_move(p, a);
        const bool moved = game_.inventories().do_inventory_action(p, a);
        if (after_move) after_move(p, a, moved);
    }

    // Fills the player's main list with a few stacks worth moving around.
    static void stock(engine::Player& p, const std::vector<std::string>& items) {
        p.inventory().set_list("main", {});
        p.inventory().set_size("main", engine::Player::kMainSize);
        p.inventory().set_list("craft", {});
        p.inventory().set_size("craft", 9);
        for (size_t i = 0; i < items.size(); ++i) p.inventory().set_stack("main", int(i) + 1, engine::ItemStack(items[i]));
    }

private:
    template <class T>
    static const T& pick(FuzzedDataProvider& in, const std::vector<T>& v) {
        return v[in.ConsumeIntegralInRange<size_t>(0, v.size() - 1)];
    }

    std::string value_for(const engine::FormElement& e, FuzzedDataProvider& in) {
        switch (in.ConsumeIntegralInRange(0, 4)) {
            case 0:
                if (!e.items.empty()) return pick(in, e.items);
                [[fallthrough]];
            case 1:
                return e.is_button() ? e.label : e.default_text;
            case 2:
                return pick(in, tricky_values());
            default:
                return in.ConsumeRandomLengthString(256);
        }
    }

    int index_in(const engine::InventoryLocation& loc, const std::string& list, FuzzedDataProvider& in) {
        engine::Inventory* inv = game_.inventories().get_inventory(loc);
        const int size = inv ? inv->get_size(list) : 0;
        return in.ConsumeIntegralInRange(-1, size + 1);
    }

    engine::Game& game_;
};

// Before each input: both players back at the origin with their forms closed and no entities
// left from the last input.
inline void fresh_start(engine::Game& game) {
    game.run(0.3);  // what the last input left pending (forms shown 0.1 s late)
    for (engine::ObjectRef o : game.objects().entities()) o.remove();
    for (const char* name : {kOwner, kStranger}) {
        engine::Player& p = *game.players().get(name);
        game.forms().close_formspec(name, "");
        p.set_pos({0, kGround + 0.5, 0});
        p.set_hp(20);
    }
}

// Items in the given lists of the inventories, by item name (counts summed).
inline std::map<std::string, long> items_in(engine::Game& game,
                                            const std::vector<std::pair<engine::InventoryLocation, std::string>>& lists) {
    std::map<std::string, long> out;
    for (const auto& [loc, list] : lists)
        if (engine::Inventory* inv = game.inventories().get_inventory(loc))
            for (const engine::ItemStack& s : inv->get_list(list))
                if (!s.empty()) out[s.name] += s.count;
    return out;
}

}  // namespace fuzz
