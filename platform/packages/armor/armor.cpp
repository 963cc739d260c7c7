/*
 * Keeps worn armour in a player inventory list and derives protection, physics, heal chance and
 * look from it. Joining, wearing, taking off and breaking a piece all end in set_player_armor,
 * which recomputes the totals from the list and then redraws the player. The list is the source;
 * `worn` and `textures` hold derived records by player name, dropped when the player leaves. List
 * slots count from 1 while element indexes count from 0, so the code converts between them
 * wherever they meet.
 */
#include "platform/packages/armor/armor.hpp"

#include <algorithm>
#include <cmath>

#include "engine/actor.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/random.hpp"
#include "engine/value.hpp"
#include "platform/packages/inventory_pages/inventory_pages.hpp"

namespace armor {

namespace {

constexpr const char* kTakeOff = "armor_take_off_";

// Null for a null actor, for one that is not a player, and for a player the registry does not
// find.
engine::Player* player_of(engine::Game& game, engine::Actor* actor) {
    return actor && actor->is_player() ? game.players().get(actor->get_player_name()) : nullptr;
}

// Grows the list but never shrinks it, so pieces in higher slots are kept. With 4 slots and 5
// elements it becomes 5; with 6 slots it stays 6.
void make_room(engine::Inventory& inv, size_t elements) {
    if (inv.get_size(kList) < int(elements)) inv.set_size(kList, int(elements));
}

// The page that shows what is worn and takes pieces off.
void add_page(engine::Game& game, Armor& a) {
    // The pages package is an optional dependency; without its table the page is skipped and the
    // rest of the armour still works.
    auto* pages = game.table<inventory_pages::InventoryPages>("inventory_pages");
    if (!pages) return;
    inventory_pages::Page page;
    page.title = "Armor";
    page.get = [pages, &game](engine::Player& p, inventory_pages::Context& ctx) {
        const int n = p.inventory().get_size(kList);
        // The width is at least 1, so a player whose list has no slots yet still gets a valid list
        // element.
        std::string content = "label[0,0;Worn armour]list[current_player;" + std::string(kList) + ";0,0.5;" +
                              std::to_string(std::max(n, 1)) + ",1;]";
        for (int i = 1; i <= n; ++i) {
            const engine::ItemStack piece = p.inventory().get_stack(kList, i);
            if (piece.empty()) continue;
            const engine::ItemDef* def = game.registry().item(piece.name);
            const std::string what = def && !def->description.empty() ? def->description : piece.name;
            // The slot number is part of the button's name, which is how the receive handler
            // learns the piece. Buttons are 0.65 apart: slot 1 sits at 1.65, slot 4 at 3.6. The
            // description is escaped because it may contain form syntax characters.
            content += "button[0," + engine::format_number(1.0 + 0.65 * i) + ";5,0.6;" + kTakeOff +
                       std::to_string(i) + ";" + engine::formspec_escape("Take off " + what) + "]";
        }
        return pages->make_formspec(p, ctx, content, true);
    };
    page.on_player_receive_fields = [pages, &a](engine::Player& p, inventory_pages::Context&,
                                                const engine::FormFields& fields) {
        for (const auto& [name, value] : fields) {
            // True only when the field name begins with the prefix, whatever its value is.
            if (name.rfind(kTakeOff, 0) != 0) continue;
            const std::optional<double> slot = engine::parse_number(name.substr(std::string(kTakeOff).size()));
            // The number comes from a submitted field name, so it must be whole and within the
            // elements before the cast. "armor_take_off_3" gives element index 2; 0, 1.5 or 5 with
            // four elements take nothing off.
            if (slot && *slot >= 1 && *slot == std::floor(*slot) && *slot <= double(a.elements.size()))
                a.take_off(p, size_t(*slot) - 1);
            // The form is rebuilt even when nothing came off, and the first matching field ends
            // the handling.
            pages->set_player_inventory_formspec(p);
            return true;
        }
        return false;
    };
    pages->register_page(kPage, std::move(page));
}

void load(engine::Game& game) {
    auto table = std::make_shared<Armor>(&game);
    table->materials = Armor::base_materials();
    game.set_table(kPackage, table);
    // The callbacks below capture this raw pointer, so they rely on the game's table keeping the
    // object alive.
    Armor* a = table.get();
    add_page(game, *a);
    // Before the packages that draw on the record (the wielded-item display) look at it.
    game.players().register_on_joinplayer([a](engine::Player& p) {
        // Keeps a texture record that already exists. The list must then have its slots before the
        // armour is totalled from it.
        a->textures.try_emplace(p.name());
        make_room(p.inventory(), a->elements.size());
        a->set_player_armor(p);
    });
    game.players().register_on_leaveplayer([a](engine::Player& p) {
        a->textures.erase(p.name());
        // Forgetting the totals makes the next join start from zero, so the full speed and gravity
        // changes are applied again.
        a->worn.erase(p.name());
    });
    game.players().register_on_punchplayer([a](engine::Player& p, engine::ObjectRef hitter, double t,
                                                const engine::ToolCapabilities& caps, std::optional<engine::Vec3>,
                                                int damage) { return a->punched(p, hitter, t, caps, damage); });
}

const engine::PackageRegistration registration{package_def()};

}  // namespace

engine::PackageDef package_def() {
    return engine::PackageDef{
        .name = kPackage,
        .optional_depends = {"inventory_pages"},
        .dir = "platform/packages/armor",
        .load = load,
    };
}

std::map<std::string, std::string> Armor::base_materials() {
    return {{"wood", "group:wood"},           {"cactus", "default:cactus"},   {"steel", "default:steel_ingot"},
            {"bronze", "default:bronze_ingot"}, {"diamond", "default:diamond"}, {"gold", "default:gold_ingot"}};
}

std::string Armor::worn_texture(const std::string& item) {
    std::string texture = item;
    std::replace(texture.begin(), texture.end(), ':', '_');
    return texture + ".png";
}

bool Armor::register_armor(const std::string& name, ArmorDef def) {
    if (!game) return false;
    engine::ItemDef item;
    item.type = engine::ItemType::Tool;
    item.name = name;
    item.description = def.description;
    item.inventory_image = def.inventory_image;
    item.groups = def.groups;
    item.on_secondary_use = [this](engine::ItemStack, engine::Actor* user,
                                   const engine::PointedThing&) -> std::optional<engine::ItemStack> {
        // wear writes the hand back itself, so no replacement stack is returned.
        if (engine::Player* p = player_of(*game, user)) wear(*p);
        return std::nullopt;
    };
    const engine::ItemDef& stored = game->registry().register_tool(std::move(item));
    // The registration counts only if looking the name up gives this very entry; a different
    // address or null means it was refused, and no armour definition is kept.
    if (game->registry().item(stored.name) != &stored) {
        game->log().warning(kPackage, "armour \"" + name + "\" refused");
        return false;
    }
    // Keyed by the name the registry stored, which can differ from `name`, since inventory stacks
    // are looked up by it.
    armors[stored.name] = std::move(def);
    return true;
}

std::optional<size_t> Armor::element_of(const std::string& item) const {
    if (!armors.count(item) || !game) return std::nullopt;
    const engine::ItemDef* def = game->registry().item(item);
    if (!def) return std::nullopt;
    // Order in `elements` settles ties: an item with both armor_head and armor_torso above 0 is
    // worn as the head, index 0.
    for (size_t i = 0; i < elements.size(); ++i)
        if (def->group("armor_" + elements[i]) > 0) return i;
    return std::nullopt;
}

bool Armor::wear(engine::Player& player) {
    engine::ItemStack hand = player.get_wielded_item();
    const std::optional<size_t> slot = element_of(hand.name);
    if (!slot) return false;
    engine::Inventory& inv = player.inventory();
    make_room(inv, elements.size());
    // Only one item leaves the hand stack. The old piece is read before its slot is overwritten,
    // or it would be lost.
    const engine::ItemStack piece = hand.take(1);
    const engine::ItemStack old = inv.get_stack(kList, int(*slot) + 1);
    inv.set_stack(kList, int(*slot) + 1, piece);
    if (!old.empty()) {
        // An emptied hand receives the old piece. Otherwise it goes to the main list, and what
        // does not fit is dropped half a node above the player's position.
        if (hand.empty()) {
            hand = old;
        } else if (engine::ItemStack left = inv.add_item("main", old); !left.empty()) {
            game->objects().add_item(player.get_pos() + engine::Vec3{0, 0.5, 0}, left);
        }
    }
    player.set_wielded_item(hand);
    game->log().action(kPackage, player.name() + " puts on " + piece.name);
    set_player_armor(player);
    return true;
}

bool Armor::take_off(engine::Player& player, size_t slot) {
    engine::Inventory& inv = player.inventory();
    const engine::ItemStack piece = inv.get_stack(kList, int(slot) + 1);
    // Room is checked before anything moves, so a full main list leaves the piece worn.
    if (piece.empty() || !inv.room_for_item("main", piece)) return false;
    inv.add_item("main", piece);
    inv.set_stack(kList, int(slot) + 1, engine::ItemStack());
    game->log().action(kPackage, player.name() + " takes off " + piece.name);
    set_player_armor(player);
    return true;
}

// Totals are rebuilt from the list each time, so repeated calls with unchanged armour add nothing
// twice.
void Armor::set_player_armor(engine::Player& player) {
    Worn w;
    std::string look;
    const engine::Inventory& inv = player.inventory();
    const double multiplier = config.level_multiplier.value_or(1);
    for (int i = 1; i <= inv.get_size(kList); ++i) {
        const engine::ItemStack piece = inv.get_stack(kList, i);
        auto it = armors.find(piece.name);
        if (piece.empty() || it == armors.end()) continue;
        const ArmorDef& d = it->second;
        auto group = [&d](const char* name) {
            auto g = d.groups.find(name);
            return g == d.groups.end() ? 0 : g->second;
        };
        auto fleshy = d.armor_groups.find("fleshy");
        // Rating 10 with multiplier 1.5 adds 15 to the level; an unset multiplier counts as 1.
        if (fleshy != d.armor_groups.end()) w.level += fleshy->second * multiplier;
        w.heal += group("armor_heal");
        w.fire += group("armor_fire");
        w.speed += d.physics_speed;
        w.gravity += d.physics_gravity;
        // Textures are joined with "^" in slot order, so later slots are drawn over earlier ones.
        look += (look.empty() ? "" : "^") + worn_texture(piece.name);
    }
    // Only what the armour changes: a bed or another package may have changed the physics too.
    const Worn before = worn[player.name()];
    worn[player.name()] = w;
    engine::PhysicsOverride physics = player.get_physics_override();
    physics.speed += w.speed - before.speed;
    physics.gravity += w.gravity - before.gravity;
    player.set_physics_override(physics);

    engine::ObjectRef obj = player.object();
    engine::Groups groups = obj.get_armor_groups();
    // Rounded to the nearest whole number and held at 0 or above: level 12.5 gives 88, level 130
    // gives 0. Other armour groups stay as they were.
    groups["fleshy"] = int(std::max(0.0, std::floor(100 - w.level + 0.5)));
    obj.set_armor_groups(groups);

    textures[player.name()].armor = look.empty() ? kTransparent : look;
    update_player_visuals(player.name());
}

bool Armor::punched(engine::Player& player, engine::ObjectRef hitter, double time_from_last_punch,
                    const engine::ToolCapabilities& caps, int damage) {
    engine::Inventory& inv = player.inventory();
    bool changed = false;
    for (int i = 1; i <= inv.get_size(kList); ++i) {
        engine::ItemStack piece = inv.get_stack(kList, i);
        auto it = armors.find(piece.name);
        if (piece.empty() || it == armors.end()) continue;
        // Copied: a callback may register or replace armour.
        const ArmorDef d = it->second;
        // The callback runs even for a punch without damage; returning false spares this piece the
        // wear.
        if (d.on_punched && !d.on_punched(player.object(), hitter, time_from_last_punch, caps)) continue;
        auto use = d.groups.find("armor_use");
        if (damage <= 0 || use == d.groups.end() || use->second <= 0) continue;
        // Kept from before the wear, so on_destroy still receives the piece that broke.
        const engine::ItemStack before = piece;
        if (piece.add_wear(use->second)) {
            // The slot is updated before the callback runs, so a callback reading the list sees
            // the new state.
            inv.set_stack(kList, i, engine::ItemStack());
            changed = true;
            if (d.on_destroy) d.on_destroy(player.object(), i, before);
        } else {
            inv.set_stack(kList, i, piece);
            if (d.on_damage) d.on_damage(player.object(), i, piece);
        }
    }
    // Wear alone does not alter the totals; only a broken piece does. Recomputing here also means
    // that piece no longer adds to the heal chance read next.
    if (changed) set_player_armor(player);
    const int heal = worn.count(player.name()) ? worn[player.name()].heal : 0;
    // With heal 30, rolls 1 to 30 of 100 heal the punch; at 100 or more each damaging punch is
    // healed. No number is drawn without damage or heal.
    return damage > 0 && heal > 0 && game->random().next(1, 100) <= heal;
}

void Armor::update_player_visuals(const std::string& player) {
    // Counted before the lookup, so calls for players who are not connected count too.
    ++visual_updates[player];
    engine::Player* p = game ? game->players().get(player) : nullptr;
    if (!p) return;
    auto props = p->object().get_properties();
    if (!props) return;
    const PlayerTextures& t = textures[player];
    props->visual = "mesh";
    props->mesh = kModel;
    // The order must match the model's texture slots: skin, armour, wielded item.
    props->textures = {t.skin, t.armor, t.wielditem};
    p->object().set_properties(*props);
}

}  // namespace armor
