/*
 * Registers a small set of items, nodes and recipes, loads the browser package over them and gives
 * tests helpers to draw, read and press its form. The order matters: the base set-up calls
 * configure() before the packages load, more_configure() runs at its end, and one game step
 * afterwards lets the browser build its lists. Tests then change the state behind t, redraw the
 * form and parse the player's stored form text. The helpers share that state by player name, so
 * players do not disturb each other.
 */
#pragma once
// The inventory browser over the base content plus a few items of its own ("tq:..."), registered
// before the packages load; the browser's build has run when a test starts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/storage.hpp"
#include "mods/default/fixture.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace tindrel::test {

class TindrelTest : public default_::test::DefaultTest {
protected:
    std::vector<std::string> packages() const override { return {"default", "tindrel"}; }

    void configure() override {
        engine::Registry& reg = game.registry();
        // Items stack to 99 unless told otherwise, which lets a test see a difference between the
        // stack size and other limits.
        auto item = [&](const std::string& name, const std::string& desc, engine::Groups groups = {}, int stack_max = 99) {
            engine::ItemDef def;
            def.name = name;
            def.description = desc;
            def.groups = std::move(groups);
            def.stack_max = stack_max;
            reg.register_craftitem(def);
        };
        auto node = [&](const std::string& name, engine::Drop drop) {
            engine::NodeDef def;
            def.name = name;
            def.description = name;
            def.drop = std::move(drop);
            reg.register_node(def);
        };
        item("tq:gem", "Gem", {{"tqgem", 1}});
        item("tq:lump", "Lump");
        // The two hiding groups are kept on separate items: this one is kept out of the creative
        // inventory, while tq:secret below is kept out of the craft guide.
        item("tq:hidden2", "Hidden", {{"not_in_creative_inventory", 2}});
        item("tq:nodesc", "");
        item("tq:secret", "Secret", {{"not_in_craft_guide", 1}});
        // The stack size of 1000 lies well above 99, so a cap of 99 on an amount cannot come from
        // the stack.
        item("tq:pebble", "Pebble", {}, 1000);
        // The bracket, semicolon and comma are separators in form text, so this description breaks
        // the form if it is not escaped.
        item("tq:weird", "Bad]desc;x,y");
        // A rarity of 1 means that the entry always drops, and 5 means one time in five.
        auto entry = [](std::vector<std::string> items, int rarity = 1) {
            engine::DropItem e;
            e.items = std::move(items);
            e.rarity = rarity;
            return e;
        };
        // The drop has to be marked as not being text for its item table to count. A max_items of
        // 0 sets no limit.
        auto table = [](std::vector<engine::DropItem> items, int max_items = 0) {
            engine::Drop d;
            d.is_text = false;
            d.max_items = max_items;
            d.items = std::move(items);
            return d;
        };
        engine::Drop self;
        self.text = "tq:self";
        // At most one entry drops here: the gem one time in five, otherwise the lump.
        node("tq:ore", table({entry({"tq:gem"}, 5), entry({"tq:lump"})}, 1));
        // The lump appears in two entries, once as 2 and once as 1, and there is no limit, so one
        // dig yields both.
        node("tq:rock", table({entry({"tq:lump 2"}), entry({"tq:lump"}), entry({"tq:gem"})}));
        node("tq:pair", table({entry({"tq:gem", "tq:lump"})}));
        node("tq:self", self);
        node("tq:bare", table({}));
        // The first recipe below names its output by this alias, so the browser has to resolve it
        // to tq:gem.
        reg.register_alias("tq:old_gem", "tq:gem");

        auto recipe = [this](const std::string& type, const std::string& output, std::vector<std::string> items) {
            engine::CraftRecipe r;
            r.type = type;
            r.output = output;
            // A shaped recipe here is one row holding the given items, while other types take them
            // as a flat list.
            if (type == "shaped")
                r.recipe = {items};
            else
                r.items = std::move(items);
            // A failed assertion leaves just this lambda. The test is marked as failed, but the
            // remaining recipes are still registered.
            ASSERT_TRUE(game.crafting().register_craft(r)) << output;
        };
        recipe("shapeless", "tq:old_gem 2", {"tq:lump", "tq:lump"});
        // The differing output counts (7, 8, 9, 5) tell the lump recipes apart. The next three
        // take a hidden ingredient, an unregistered item and a group without members.
        recipe("shapeless", "tq:lump 7", {"tq:secret"});
        recipe("shapeless", "tq:lump 8", {"tq:nothing"});
        recipe("shapeless", "tq:lump 9", {"group:nosuchgroup"});
        recipe("shaped", "tq:lump 5", {"group:tqgem", "tq:gem"});
        recipe("cooking", "tq:lump", {"tq:pebble"});
        more_configure();
    }
    virtual void more_configure() {}

    void SetUp() override {
        DefaultTest::SetUp();
        t = game.table<Tindrel>("tindrel");
        ASSERT_NE(t, nullptr);
        // Without this step the lists would still be empty, since the build waits for game time to
        // pass.
        game.step();  // the build, 0.01 s after load
        ASSERT_GT(t->items_list_size, 0);
    }

    // The records of an index for an item, as "type output" texts.
    std::vector<std::string> records(const std::map<std::string, std::vector<CraftPtr>>& index, const std::string& item) {
        // The index is searched with find, so an item without records gives an empty list and no
        // entry is added.
        std::vector<std::string> out;
        if (auto it = index.find(item); it != index.end())
            for (const CraftPtr& r : it->second) out.push_back(r->type + " " + r->output);
        return out;
    }

    // Opens the player's browser form and presses a button of it (with field texts).
    void press(engine::Player& p, const std::string& button, const std::map<std::string, std::string>& texts = {}) {
        game.forms().show_inventory(p.name());
        auto open = game.forms().open_form(p.name());
        ASSERT_TRUE(open);
        // This check stops a test from pressing a button that the player would not see. The
        // assertion ends press() but not the calling test.
        ASSERT_NE(engine::find_element(open->elements, button), nullptr) << button << " is not in the form";
        game.forms().submit(p.name(), "", engine::form_submission(open->elements, button, texts));
    }
    // The text is parsed afresh on each call and returned by value, so a caller who wants pointers
    // into it must keep the vector.
    std::vector<engine::FormElement> form(engine::Player& p) { return engine::parse_formspec(p.get_inventory_formspec()); }
    bool has(engine::Player& p, const std::string& name) { return engine::find_element(form(p), name) != nullptr; }
    std::string last_chat(const std::string& player) {
        auto lines = game.chat().recent(player, 1);
        return lines.empty() ? "" : lines.back();
    }
    // Shows the guide for an item in a direction at an alternative.
    void guide(engine::Player& p, const std::string& item, const std::string& dir = "recipe", int alt = 1) {
        // The state is written directly, with no check that the item has such a recipe. It must be
        // in place before the form is drawn, and alternatives count from 1.
        t->current_item[p.name()] = item;
        t->current_craft_direction[p.name()] = dir;
        t->alternate[p.name()] = alt;
        t->set_inventory_formspec(p, "craftguide");
    }

    // The game owns this object. The pointer is null until SetUp has loaded the packages.
    Tindrel* t = nullptr;
};

}  // namespace tindrel::test
