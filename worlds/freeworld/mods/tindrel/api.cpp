// The browser's table: the item list, the recipe and usage indexes, craft types, pages, buttons,
// rights and homes.
#include <algorithm>
#include <cmath>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/form_parser.hpp"
#include "engine/log.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "engine/value.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace tindrel {

Tindrel::Tindrel(engine::Game& game) : game(game) {
    // load_homes() and set_home() give kHomeFile to the storage; this full path goes into the
    // error messages of set_home().
    home_filename = game.storage().world_dir() / kHomeFile;
    // The server's console is its log: the terminal belongs to the player.
    print = [&game](const std::string& line) { game.log().info("", line); };
}

// --- translation

std::string Tindrel::gettext(const std::string& text, const std::vector<std::string>& args) const {
    // Replaces @1 to @9 with the arguments: "@1 of @2" with "3" and "7" gives "3 of 7". A
    // placeholder without an argument vanishes, and any other '@' is kept. Inserted text is not
    // scanned again, so an argument containing "@1" stays as it is.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only one digit is read: "@12" is argument 1 followed by the character 2.
        if (text[i] == '@' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            size_t n = size_t(text[i + 1] - '1');
            if (n < args.size()) out += args[n];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Escapes after the arguments are filled in, so that special characters in an argument cannot
// break the form either.
std::string Tindrel::fgettext(const std::string& text, const std::vector<std::string>& args) const {
    return engine::formspec_escape(gettext(text, args));
}

// --- craft types and records

void Tindrel::register_craft_type(const std::string& name, CraftType type) {
    registered_craft_types[name] = craft_type_defaults(name, std::move(type));
}

// Only the description depends on the name and is filled in here. Absent width and height stay
// absent and get their defaults when read.
CraftType Tindrel::craft_type_defaults(const std::string& name, CraftType type) const {
    if (!type.description) type.description = name;
    return type;
}

// An unknown type yields a defaulted copy without being stored, so callers need no check for
// missing types.
CraftType Tindrel::craft_type(const std::string& name) const {
    auto it = registered_craft_types.find(name);
    return it != registered_craft_types.end() ? it->second : craft_type_defaults(name, {});
}

// Single entry point for recipes and digging records: it drops those without output, normalises
// the type and files the record under the resolved output name.
void Tindrel::register_craft(CraftRecord record) {
    engine::ItemStack out(record.output);
    // A count of 0 makes the stack empty too, so "tq:pebble 0" is dropped like "".
    if (out.empty()) return;
    if (record.type == "normal" && record.width == 0)
        record = CraftRecord{.type = "shapeless", .items = std::move(record.items), .output = record.output, .width = 0};
    // An output written with an alias belongs to the item the alias names: under the alias no
    // listed item would ever show it.
    std::string key = game.registry().resolve(out.name);
    // Rewrites the output through the stack so that its count survives the change of name.
    if (key != out.name) {
        out.name = key;
        record.output = out.to_string();
    }
    // The record becomes const and shared here: build() puts this same pointer into the usage
    // lists, so both indexes show one object.
    crafts_for.recipe[key].push_back(std::make_shared<const CraftRecord>(std::move(record)));
}

void Tindrel::play_sound(const std::string& player, const std::string& sound) const {
    engine::SoundParams params;
    params.to_player = player;
    params.gain = 1.0;
    game.effects().sound_play(engine::SoundSpec{sound, 1.0, 1.0}, params);
}

// Decides both what enters items_list and which member find_group_item() prefers, so the item
// standing for a group is a listed one whenever the group has one.
bool Tindrel::browsable(const engine::ItemDef& def) const {
    return def.group("not_in_creative_inventory") == 0 && !def.description.empty();
}

// Turns a node's drops into records with the node in slot 1: "digging" for what is sure to fall,
// "digging_chance" for the rest. Drops of the node itself are skipped, as they tell the player
// nothing.
void Tindrel::index_drops(const std::string& name, const engine::ItemDef& def) {
    if (!def.is_node()) return;
    // The cast is valid only because non-nodes have returned above.
    const auto& drop = static_cast<const engine::NodeDef&>(def).drop;
    if (!drop) return;
    auto entry = [this, &name](const char* type, const std::string& output) {
        register_craft({.type = type, .items = {{1, name}}, .output = output, .width = 0});
    };
    // A plain text drop has no rarity or limit, so it is certain and keeps its own count.
    if (drop->is_text) {
        engine::ItemStack s(drop->text);
        if (!s.empty() && s.name != name) entry("digging", drop->text);
        return;
    }
    // Counts are summed per name, so an item listed in three entries gives one record, such as
    // "tq:lump 3". An item can stand in both maps.
    std::map<std::string, int> certain_drops, chance_drops;
    // No value means no limit on the number of drops.
    std::optional<int> left;
    if (drop->max_items > 0) left = drop->max_items;
    bool certain = true;
    for (const engine::DropItem& e : drop->items) {
        if (left && *left <= 0) break;
        for (const std::string& text : e.items) {
            engine::ItemStack s(text);
            if (s.empty() || s.name == name) continue;
            // Sure to fall: alone in its entry, rarity 1, and no earlier chance drop that could
            // have used up the limit.
            if (e.items.size() == 1 && e.rarity == 1 && certain) {
                certain_drops[s.name] += s.count;
                // Leaves only the inner loop; the check at the top of the outer loop then ends the
                // walk, as later entries can no longer fall.
                if (left && --*left == 0) break;
            } else {
                // With max_items 1, a rarity-5 gem followed by a rarity-1 lump leaves the lump
                // uncertain, because the gem may take the only place. Without a limit nothing is
                // displaced, so later entries stay certain.
                if (left) certain = false;
                chance_drops[s.name] += s.count;
            }
        }
    }
    for (const auto& [item, count] : certain_drops) entry("digging", item + " " + std::to_string(count));
    for (const auto& [item, count] : chance_drops) entry("digging_chance", item + " " + std::to_string(count));
}

// Fills the item list, then the recipe index, then the usage index derived from both. Recipes are
// appended to those already stored by register_craft(), so this is to run once; the join callback
// tests `built` first.
void Tindrel::build() {
    built = true;
    const engine::Registry& reg = game.registry();
    std::map<std::string, std::vector<std::string>> alias_names;
    // Turns the alias table round, from target to its aliases, for the recipe lookup below.
    for (const auto& [alias, target] : reg.aliases()) alias_names[target].push_back(alias);

    // Tells whether an ingredient can be shown: a group needs at least one member, a plain name
    // must be registered and not hidden from the guide.
    auto usable = [&](const std::string& spec) {
        if (spec.find("group:") != std::string::npos) return get_group_item(spec.substr(spec.find("group:") + 6)).item.has_value();
        return reg.is_registered(spec) && reg.item_group(spec, "not_in_craft_guide") == 0;
    };

    items_list.clear();
    std::vector<const engine::ItemDef*> listed;
    for (const engine::ItemDef* def : reg.items()) {
        if (!browsable(*def)) continue;
        items_list.push_back(def->name);
        listed.push_back(def);
        // Recipes are asked for under the item's own name and under each alias, since an output
        // may be written with either.
        std::vector<std::string> names{def->name};
        if (auto it = alias_names.find(def->name); it != alias_names.end())
            names.insert(names.end(), it->second.begin(), it->second.end());
        for (const std::string& n : names)
            for (const engine::CraftRecipe* r : game.crafting().get_all_craft_recipes(n)) {
                CraftRecord rec{.type = r->method(), .items = {}, .output = r->output, .width = r->width()};
                bool ok = true;
                for (const auto& [index, spec] : r->slots()) {
                    ok = ok && usable(spec);
                    rec.items[index] = spec;
                }
                // One unusable ingredient discards the whole recipe, because a grid with a gap
                // would mislead.
                if (ok) register_craft(std::move(rec));
            }
    }
    // Has to come before the usage step, which searches this list with binary_search.
    std::sort(items_list.begin(), items_list.end());
    items_list_size = int(items_list.size());
    const std::string line = "Tindrel. inventory size: " + std::to_string(items_list_size);
    if (print) print(line);

    // Fixes the order of digging records, which follow the crafting recipes: tq:gem gets its
    // entries from tq:ore, tq:pair and tq:rock in that order.
    std::sort(listed.begin(), listed.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (const engine::ItemDef* def : listed) index_drops(def->name, *def);

    // Usage: every listed item that satisfies a spec of the record, once per record. A plain
    // name is looked up; only group specs test the whole list.
    crafts_for.usage.clear();
    std::vector<std::string> users;
    for (const auto& [output, records] : crafts_for.recipe) {
        for (const CraftPtr& rec : records) {
            users.clear();
            for (const auto& [index, spec] : rec->items) {
                if (spec.starts_with("group:")) {
                    auto match = canonical_item_spec_matcher(spec);
                    for (const std::string& item : items_list)
                        if (match(item)) users.push_back(item);
                } else {
                    std::string name = reg.resolve(spec);
                    // An ingredient that is not listed gets no usage entry.
                    if (std::binary_search(items_list.begin(), items_list.end(), name)) users.push_back(name);
                }
            }
            // unique() removes only neighbouring duplicates, so the sort is required.
            std::sort(users.begin(), users.end());
            users.erase(std::unique(users.begin(), users.end()), users.end());
            for (const std::string& u : users) crafts_for.usage[u].push_back(rec);
        }
    }
}

// --- pages, buttons, rights

void Tindrel::register_page(const std::string& name, PageRecord page) { pages[name] = std::move(page); }

// A button without an action opens the page of its own name. Registration order matters:
// receive_fields() runs the first button whose name is among the fields.
void Tindrel::register_button(const std::string& name, Button button) {
    button.name = name;
    if (!button.action)
        button.action = [this, name](engine::Player& p) {
            current_page[p.name()] = name;
            set_inventory_formspec(p, name);
        };
    buttons.push_back(std::move(button));
}

bool Tindrel::is_creative(const std::string& player) const {
    return game.players().has_priv(player, "creative") || game.settings().get_bool("creative_mode").value_or(false);
}

// --- homes

void Tindrel::load_homes() {
    // Both lists are emptied before reading, so after a failed read nothing old remains and
    // homes_readable keeps set_home() from saving the near-empty state.
    home_pos.clear();
    damaged_home_lines.clear();
    std::optional<std::string> text = game.storage().read_world_file_to_update(kHomeFile);
    homes_readable = text.has_value();
    if (!text) return;
    size_t start = 0;
    int line_no = 0;
    while (start < text->size()) {
        // A last line without a line break is still read to the end of the text.
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        // Empty lines are counted too, so the number in the warning matches the file.
        ++line_no;
        // A carriage return before the line break is part of the line (of the name): kept.
        if (line.empty()) continue;
        // Three numbers, then the rest of the line after one blank is the name.
        std::optional<double> v[3];
        size_t pos = 0;
        // After three numbers pos is at the blank before the name: "1 2.5 -3 miner one" leaves pos
        // at 8, and the name "miner one" starts at 9, inner blanks included.
        for (auto& n : v) {
            size_t a = line.find_first_not_of(' ', pos);
            size_t b = a == std::string::npos ? std::string::npos : line.find(' ', a);
            // A number must be followed by a blank; otherwise the remaining values stay unset and
            // the line counts as damaged.
            if (b == std::string::npos) break;
            n = engine::parse_number(std::string_view(line).substr(a, b - a));
            pos = b;
        }
        // Also refuses infinities, not-a-number and a missing name.
        const bool ok = v[0] && v[1] && v[2] && std::isfinite(*v[0]) && std::isfinite(*v[1]) &&
                        std::isfinite(*v[2]) && pos + 1 < line.size();
        if (!ok) {
            game.log().warning("tindrel", "home file line " + std::to_string(line_no) +
                                              " is damaged; kept as it is: " + line.substr(0, 80));
            // Kept whole, though the log shows at most 80 characters, so that homes_text() can
            // write it back.
            damaged_home_lines.push_back(line);
            continue;
        }
        // When a name occurs twice, the later line wins.
        home_pos[line.substr(pos + 1)] = engine::Vec3(*v[0], *v[1], *v[2]);
    }
}

// Writes the format load_homes() reads, with the damaged lines at the end so that a save does not
// lose them.
std::string Tindrel::homes_text() const {
    std::string out;
    for (const auto& [name, p] : home_pos)
        out += engine::format_number(p.x) + " " + engine::format_number(p.y) + " " + engine::format_number(p.z) + " " +
               name + "\n";
    for (const std::string& line : damaged_home_lines) out += line + "\n";
    return out;
}

// The home changes in memory first, so go_home() uses it even when this returns false; false means
// only that it was not saved.
bool Tindrel::set_home(engine::Player& player, engine::Vec3 pos) {
    home_pos[player.name()] = engine::round(pos);
    // A file that could not be read holds homes this one does not know: never written over.
    if (!homes_readable) {
        game.log().error("tindrel", "the home file " + home_filename.string() + " could not be read; not written over");
        return false;
    }
    if (game.storage().write_world_file(kHomeFile, homes_text())) return true;
    game.log().error("tindrel", "could not write the home file " + home_filename.string());
    return false;
}

void Tindrel::go_home(engine::Player& player) {
    // find() rather than [], which would create a home for a player who has none; such a player is
    // not moved.
    auto it = home_pos.find(player.name());
    if (it != home_pos.end()) player.set_pos(it->second);
}

}  // namespace tindrel
