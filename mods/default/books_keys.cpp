// Books, their copying, the skeleton key and the key.
#include "mods/default/books_keys.hpp"

#include <algorithm>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "mods/default/default.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace default_ {

namespace {

// Attaches behaviour to book and key items that must already be registered, by overriding their
// callbacks. A book lives entirely in its stack's metadata: using it shows a form, and the
// submitted fields are applied to whatever the player wields at that moment, then written back to
// the hand. Copying a book is a plain recipe plus a craft hook that carries the metadata over.
// Skeleton keys and keys leave the decision to callbacks of the pointed node and handle only the
// item side.
constexpr const char* kBook = "default:book";
constexpr const char* kBookWritten = "default:book_written";

// A whole number from a stored field; nothing for anything else.
std::optional<int> field_int(const engine::ItemMeta& meta, const std::string& key) {
    if (!meta.contains(key)) return std::nullopt;
    std::optional<double> d = engine::parse_number(meta.get_string(key));
    // NaN is the one value unequal to itself. Rejecting it and anything beyond a billion either
    // way keeps the cast to int defined; a fraction is cut off, so 2.9 reads as 2.
    if (!d || *d != *d || *d < -1e9 || *d > 1e9) return std::nullopt;
    return int(*d);
}

// Books of the older kind keep a serialised table in their single metadata text: it is read as
// data (never run) and its pairs become the fields. A text that is not such a table is left alone.
void migrate_book(engine::Game& game, engine::ItemStack& stack) {
    const std::string legacy = stack.meta.get_string("");
    if (legacy.empty()) return;
    std::string error;
    std::optional<engine::Value> v = engine::deserialize(legacy, &error);
    if (!v || !v->is_table()) {
        game.log().info("default", "book metadata is not a table, left as it is: " + error);
        return;
    }
    engine::ItemMeta fresh;
    for (const auto& [k, val] : *v->table()) {
        const std::string* key = k.string();
        // The empty key is where the old text was stored. Carrying one over would make the next
        // use parse the book again.
        if (!key || key->empty()) continue;
        // Only strings and numbers are carried over; pairs with other values are dropped.
        if (const std::string* s = val.string())
            fresh.set_string(*key, *s);
        else if (std::optional<double> n = val.number())
            fresh.set_string(*key, engine::format_number(*n));
    }
    // Replaces the metadata as a whole, which also removes the old text, so a later call returns
    // at its first check.
    stack.meta = fresh;
}

// The added newline flushes the last line, so the result has one entry more than the text has
// newlines: an empty text gives one empty line. book_page_count counts lines the same way, and the
// two must stay in step.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text + "\n") {
        if (c == '\n') {
            lines.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            cur.clear();
        } else {
            cur += c;
        }
    }
    return lines;
}

std::string esc(std::string_view s) { return engine::formspec_escape(s); }

engine::ItemStack take_one(engine::ItemStack& stack) { return stack.take(1); }

// Into the actor's "main", else dropped at its feet: nothing is lost.
void give_or_drop(engine::Game& game, engine::Actor& actor, const engine::ItemStack& item) {
    engine::ItemStack left = item;
    // add_item returns what did not fit. Without an inventory, left is still the whole stack and
    // all of it is dropped.
    if (engine::Inventory* inv = actor.get_inventory()) left = inv->add_item("main", item);
    if (!left.empty()) game.objects().add_item(actor.get_pos(), left);
}

bool receive_book_fields(engine::Game& game, engine::Actor& player, const engine::FormFields& fields) {
    const std::string name = player.get_player_name();
    // Read when the fields arrive, not when the form was opened. The player may have switched
    // items since, so each branch below checks what the stack is.
    engine::ItemStack stack = player.get_wielded_item();
    auto has = [&fields](const char* k) {
        auto it = fields.find(k);
        return it != fields.end() && !it->second.empty();
    };
    if (fields.count("save") && has("title") && has("text") && (stack.name == kBook || stack.name == kBookWritten)) {
        engine::ItemStack new_stack;
        engine::ItemMeta data;
        if (stack.name == kBook) {
            // Metadata belongs to a whole stack. A single blank book is turned into a written one
            // in place; from a stack of five, one is split off and written while four blank ones
            // stay in the hand.
            if (stack.count == 1) {
                stack.name = kBookWritten;
            } else {
                take_one(stack);
                new_stack = engine::ItemStack(kBookWritten, 1);
            }
        } else {
            // Starts from the existing fields so that those not set below survive an edit.
            data = stack.meta;
            const std::string owner = data.get_string("owner");
            // Only the owner may rewrite a book; one with no owner passes and belongs to whoever
            // saves it. The return comes before any change is stored.
            if (!owner.empty() && owner != name) return true;
        }
        const std::string& title = fields.at("title");
        const std::string& text = fields.at("text");
        data.set_string("title", title);
        data.set_string("owner", name);
        data.set_string("description", "\"" + title + "\" by " + name);
        data.set_string("text", text);
        data.set_string("text_len", std::to_string(text.size()));
        // Saving returns to the first page, because the new text may have fewer pages than the old
        // one.
        data.set_string("page", "1");
        data.set_string("page_max", std::to_string(book_page_count(text)));
        if (!new_stack.empty()) {
            new_stack.meta = data;
            give_or_drop(game, player, new_stack);
        } else {
            stack.meta = data;
        }
        player.set_wielded_item(stack);
        return true;
    }
    if (fields.count("book_next") || fields.count("book_prev")) {
        // Only books turn pages.
        if (stack.empty() || game.registry().item_group(stack.name, "book") == 0) return true;
        std::optional<int> page = field_int(stack.meta, "page");
        // A book with no readable page number, such as a blank one, has nothing to turn.
        if (!page) return true;
        const int page_max = std::max(1, field_int(stack.meta, "page_max").value_or(1));
        int p = *page;
        if (fields.count("book_next")) {
            // Pages wrap at both ends: with page_max 3, next from 3 gives 1 and previous from 1
            // gives 3.
            p += 1;
            if (p > page_max) p = 1;
        } else {
            p -= 1;
            if (p < 1) p = page_max;
        }
        stack.meta.set_string("page", std::to_string(p));
        // Shows the form again at the new page. The change was made to a copy of the wielded
        // stack, so it lasts only once that copy is put back in the hand.
        stack = book_on_use(game, stack, player);
        player.set_wielded_item(stack);
    }
    return true;
}

}  // namespace

// Rounds up: a text of exactly kLinesPerPage lines takes one page, one line more takes two. An
// empty text counts as one line and so one page, and a trailing newline adds a line.
int book_page_count(std::string_view text) {
    int lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    return (lines + kLinesPerPage - 1) / kLinesPerPage;
}

std::string make_key_secret() { return engine::secure_random_token(8); }

// Shows the book's form and returns the stack, which may have been migrated on the way; the caller
// must store the result or the migration is lost. Serves both the item's use and the page buttons.
engine::ItemStack book_on_use(engine::Game& game, engine::ItemStack stack, engine::Actor& user) {
    migrate_book(game, stack);
    const std::string user_name = user.get_player_name();
    // The owner defaults to the user, so a book without that field opens in the editable form.
    std::string title, text, owner = user_name, page_text;
    int page = 1, page_max = 1;
    const engine::ItemMeta& m = stack.meta;
    if (m.contains("owner")) {
        title = m.get_string("title");
        text = m.get_string("text");
        owner = m.get_string("owner");
        const std::vector<std::string> lines = split_lines(text);
        if (m.contains("page")) {
            // The stored count is preferred and computed only if missing. Raising it to at least 1
            // keeps the bounds of std::clamp in order; a stored page of 9 with page_max 3 is shown
            // as 3.
            page_max = std::max(1, field_int(m, "page_max").value_or(book_page_count(text)));
            page = std::clamp(field_int(m, "page").value_or(1), 1, page_max);
            // Pages count from 1 and lines from 0, so page 2 begins at index kLinesPerPage. The
            // last page may be short, hence the break.
            for (size_t i = size_t(kLinesPerPage) * size_t(page - 1); i < size_t(kLinesPerPage) * size_t(page); ++i) {
                if (i >= lines.size()) break;
                page_text += lines[i] + "\n";
            }
        }
    }
    std::string form = "size[8,8]" + default_base::gui_bg + default_base::gui_bg_img;
    // The owner edits the full text in one field. Others get the current page in a textarea
    // without a name, which makes it read-only, and the page buttons.
    if (owner == user_name) {
        form += "field[0.5,1;7.5,0;title;Title:;" + esc(title) + "]" +
                "textarea[0.5,1.5;7.5,7;text;Contents:;" + esc(text) + "]" +
                "button_exit[2.5,7.5;3,1;save;Save]";
    } else {
        form += "label[0.5,0.5;by " + esc(owner) + "]" +
                "tablecolumns[color;text]" +
                "tableoptions[background=#00000000;highlight=#00000000;border=false]" +
                "table[0.4,0;7,0.5;title;#FFFF00," + esc(title) + "]" +
                "textarea[0.5,1.5;7.5,7;;;" + esc(page_text.empty() ? text : page_text) + "]" +
                "button[2.4,7.6;0.8,0.8;book_prev;<]" +
                "label[3.2,7.7;Page " + std::to_string(page) + " of " + std::to_string(page_max) + "]" +
                "button[4.9,7.6;0.8,0.8;book_next;>]";
    }
    // The form name is what the field handler in register_books_and_keys compares against; both
    // must change together.
    game.forms().show_formspec(user_name, "default:book", form);
    return stack;
}

void register_books_and_keys(engine::Game& game, Default&) {
    engine::Game* g = &game;
    engine::Registry& reg = game.registry();

    auto book_use = [g](engine::ItemStack stack, engine::Actor* user,
                        const engine::PointedThing&) -> std::optional<engine::ItemStack> {
        if (!user) return std::nullopt;
        return book_on_use(*g, std::move(stack), *user);
    };
    // A missing item only costs a warning, and the rest of the setup goes on.
    for (const char* name : {kBook, kBookWritten})
        if (!reg.override_item(name, [&](engine::ItemDef& d) { d.on_use = book_use; }))
            game.log().warning("default", std::string("books: \"") + name + "\" is not registered");

    game.forms().register_on_player_receive_fields(
        [g](engine::Actor& player, const std::string& formname, const engine::FormFields& fields) {
            if (formname != "default:book") return false;
            return receive_book_fields(*g, player, fields);
        });

    // The recipe alone would yield a written book without content; the craft hook below fills it
    // in.
    engine::CraftRecipe copy;
    copy.type = "shapeless";
    copy.output = kBookWritten;
    copy.items = {kBook, kBookWritten};
    game.crafting().register_craft(copy);
    game.crafting().register_on_craft([](engine::ItemStack result, engine::Actor&,
                                         const std::vector<engine::ItemStack>& old_grid,
                                         engine::Inventory& inv) -> std::optional<engine::ItemStack> {
        if (result.name != kBookWritten) return std::nullopt;
        const int size = std::min<int>(inv.get_size("craft"), int(old_grid.size()));
        int source = -1;
        // Finds the written book among the ingredients in either order, since the recipe is
        // shapeless.
        for (int i = 0; i < size; ++i)
            if (old_grid[size_t(i)].name == kBookWritten) source = i;
        if (source < 0) return std::nullopt;
        const engine::ItemStack original = old_grid[size_t(source)];
        // The copy takes over every field, the owner included, so it still belongs to the author
        // and not to the player who crafted it.
        result.meta = original.meta;
        // Puts the original back into the grid, so copying costs only the blank book.
        inv.set_stack("craft", source + 1, original);
        return result;
    });

    auto skeleton_use = [g](engine::ItemStack stack, engine::Actor* user,
                            const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!user || !pointed.is_node()) return std::nullopt;
        const engine::Vec3 pos = pointed.under;
        const engine::Node node = g->map().get_node(pos);
        const engine::NodeDef* def = g->registry().node(node.name);
        if (!def || !def->on_skeleton_key_use) return std::nullopt;
        // The node is offered a fresh secret and answers with the one the key must carry. No
        // answer or an empty secret means refusal, and the skeleton key is not used up.
        std::optional<engine::NodeDef::SkeletonKeyResult> r = def->on_skeleton_key_use(pos, user, make_key_secret());
        if (!r || r->secret.empty()) return std::nullopt;
        take_one(stack);
        engine::ItemStack key("default:key", 1);
        key.meta.set_string("secret", r->secret);
        key.meta.set_string("description", "Key to " + user->get_player_name() + "'s " + def->description);
        // If that was the last skeleton key, the new key takes its place in the hand. Otherwise
        // the remaining ones stay there and the key goes to the inventory or the ground.
        if (stack.empty()) return key;
        give_or_drop(*g, *user, key);
        return stack;
    };
    if (!reg.override_item("default:skeleton_key", [&](engine::ItemDef& d) { d.on_use = skeleton_use; }))
        game.log().warning("default", "keys: \"default:skeleton_key\" is not registered");

    auto key_place = [g](engine::ItemStack stack, engine::Actor* placer,
                         const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_node()) return stack;
        const engine::Vec3 pos = pointed.under;
        const engine::Node node = g->map().get_node(pos);
        const engine::NodeDef* def = g->registry().node(node.name);
        // A node's own right-click action comes first, so a key in the hand does not block opening
        // things. Sneaking skips it and reaches on_key_use.
        if (def && def->on_rightclick && placer && !placer->get_player_control().sneak) {
            std::optional<engine::ItemStack> r = def->on_rightclick(pos, node, placer, stack, &pointed);
            // An empty result means the callback left the item alone, so the stack is returned as
            // it was.
            return r ? *r : stack;
        }
        if (node.name == "ignore" || !def) return stack;
        if (def->on_key_use) def->on_key_use(pos, placer);
        return stack;
    };
    if (!reg.override_item("default:key", [&](engine::ItemDef& d) { d.on_place = key_place; }))
        game.log().warning("default", "keys: \"default:key\" is not registered");
}

}  // namespace default_
