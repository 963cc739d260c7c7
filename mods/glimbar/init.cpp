// The wielded-item display's entry and behaviour.
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/settings.hpp"
#include "engine/value.hpp"
#include "mods/glimbar/glimbar.hpp"
#include "platform/packages/armor/armor.hpp"

namespace glimbar {

namespace {

// The platform's inventory-cube image of one tile on every face.
std::string inventory_cube(std::string tile) {
    // A "^" would end the cube's argument and start a new image modifier, so it is written as "&"
    // inside the cube. The tile "a.png^b.png" yields "a.png&b.png" on the three faces. The
    // parameter is a copy, so the node's definition is untouched.
    for (char& ch : tile)
        if (ch == '^') ch = '&';
    return "[inventorycube{" + tile + "{" + tile + "{" + tile;
}

}  // namespace

// Prefers the item's inventory image, then, if the setting allows it, a cube made from the node's
// first tile. An unknown item or one with neither image keeps the transparent texture.
std::string Glimbar::get_item_texture(const std::string& item) const {
    std::string texture = armor::kTransparent;
    if (item.empty()) return texture;
    const engine::Registry& reg = game.registry();
    if (const engine::ItemDef* def = reg.item(item)) {
        if (!def->inventory_image.empty()) {
            texture = def->inventory_image;
        } else if (node_tiles) {
            const engine::NodeDef* node = reg.node(item);
            if (node && !node->tiles.empty() && !node->tiles[0].empty()) texture = inventory_cube(node->tiles[0]);
        }
    }
    // A non-zero group on the item wins over the transform file. Zero means no transform in both
    // places, so a file row with 0 adds nothing.
    int t = reg.item_group(item, kTransformGroup);
    if (t == 0) {
        auto it = transform.find(item);
        if (it != transform.end()) t = it->second;
    }
    // Goes last so that it turns the whole image: with t = 2, "pick.png" becomes
    // "pick.png^[transform2".
    if (t != 0) texture += "^[transform" + std::to_string(t);
    return texture;
}

void Glimbar::update_wielded_item(engine::Player* player) {
    if (!player) return;
    const std::string name = player->get_player_name();
    const std::string item = player->get_wielded_item().name;
    auto it = wielded_item.find(name);
    // An emptied hand is shown too, once it has held something: the model would otherwise keep
    // showing an item no longer held.
    if (item.empty() && (it == wielded_item.end() || it->second.empty())) return;
    // A player without a cache entry is just recorded, not redrawn. The join handler stores ""
    // first, so the first real item differs from it and is drawn.
    if (it != wielded_item.end() && it->second != item) {
        if (armor::Armor* a = game.table<armor::Armor>(armor::kPackage)) {
            // The slot is filled before the redraw is asked for, so that the redraw can use the
            // new image.
            a->textures[name].wielditem = get_item_texture(item);
            a->update_player_visuals(name);
        }
    }
    wielded_item[name] = item;
}

void Glimbar::on_step(double dtime) {
    timer += dtime;
    // The comparison is strict: with an update time of 2 and steps of 0.5, the fourth step reaches
    // 2.0 and returns, and the fifth polls at 2.5. The timer then restarts from 0, without
    // carrying the 0.5 over.
    if (timer <= update_time) return;
    for (engine::Player* p : game.players().players()) update_wielded_item(p);
    timer = 0;
}

void Glimbar::read_transform(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
        // Counted before anything is skipped, so the row number in the log matches the line in the
        // file, blank and comment lines included.
        ++row;
        // Cutting at "#" also allows a comment after a row, as in "default:torch 2 # turned".
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string item, number, extra;
        if (!(fields >> item)) continue;
        std::optional<double> n = (fields >> number) ? engine::parse_number(number) : std::nullopt;
        // The missing number is tested first because the later tests read it. "x 7" passes, while
        // "x", "x 2.5", "x 8" and "x 2 y" are skipped.
        if (!n || !std::isfinite(*n) || std::floor(*n) != *n || *n < 0 || *n > 7 || (fields >> extra)) {
            game.log().warning(kPackage, std::string(kTransformFile) + " row " + std::to_string(row) +
                                             " skipped: not \"item_name number\" with a number from 0 to 7");
            continue;
        }
        // The value is a whole number from 0 to 7 here, so the cast loses nothing. A later row for
        // the same item replaces the earlier one.
        transform[item] = int(*n);
    }
}

namespace {

void read_settings(engine::Game& game, Glimbar& t) {
    engine::Settings& s = game.settings();
    std::optional<double> time = s.get_number("glimbar_update_time");
    // A non-finite time would break the poll: infinity is never exceeded, and a NaN makes the test
    // in on_step false, so it would poll at each step. Either one, like a missing setting, is
    // replaced by 2 and written back.
    if (time && std::isfinite(*time)) {
        t.update_time = *time;
    } else {
        t.update_time = 2;
        s.set("glimbar_update_time", "2");
    }
    if (!s.exists("glimbar_node_tiles")) s.set_bool("glimbar_node_tiles", false);
    t.node_tiles = s.get_bool("glimbar_node_tiles").value_or(false);
}

void load(engine::Game& game) {
    auto t = std::make_shared<Glimbar>(game);
    game.set_table(kPackage, t);
    read_settings(game, *t);
    if (std::optional<std::filesystem::path> dir = game.packages().dir(kPackage)) {
        std::ifstream file(*dir / kTransformFile);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            t->read_transform(text.str());
        } else {
            game.log().info(kPackage, std::string("no ") + kTransformFile + ": no image transforms");
        }
    }
    engine::Game* g = &game;
    Glimbar* self = t.get();
    // The cache entry is reset at joining, so a returning player's item is drawn again even if it
    // is the one held before.
    game.players().register_on_joinplayer([g, self](engine::Player& player) {
        const std::string name = player.get_player_name();
        self->wielded_item[name] = "";
        // The update is deferred and carries the name, not the player, who may be gone when it
        // runs; update_wielded_item returns at once on a null player.
        g->scheduler().after(0, [g, self, name] { self->update_wielded_item(g->players().get(name)); });
    });
    game.scheduler().register_globalstep([self](double dtime) { self->on_step(dtime); });
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .optional_depends = {"armor"},
    .dir = "mods/glimbar",
    .load = load,
}};

}  // namespace

}  // namespace glimbar
