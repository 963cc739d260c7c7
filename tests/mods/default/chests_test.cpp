// Chests and the bookshelf: lids with several players, locks and keys, blasts, the conversion of
// older chests and the bookshelf's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/effects.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventories.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/default/chests.hpp"
#include "mods/default/fixture.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace default_::test {
namespace {

using engine::Vec3;

// Exercises chests and the bookshelf at one fixed position, through the same routes a player uses:
// right-clicks, form submissions, digging and inventory actions. A right-click lifts the lid by
// swapping the node for its open form, plays a sound and records the player, and the form follows
// after a short delay; quitting the form drops the record, and the lid shuts a moment later if
// nobody else is using the chest. Tests therefore call game.run after rightclick and close before
// they read a delayed result. Other tests call a definition's callbacks directly, to check blasts,
// digging and access rights without those steps.
class ChestTest : public DefaultTest {
protected:
    // One node above the ground that place_locked points at. The chest form test spells this
    // position out in its expected strings, so moving it means changing those too.
    const Vec3 kChest{2, 1, 0};

    // Counts all entries of this name in the journal so far. Tests that loop take the count
    // beforehand and compare the difference.
    size_t sounds(const std::string& name) { return game.effects().journal_count("sound", name); }
    // Uses place_item, so the item the player wields takes part in the click; the key tests rely
    // on this and wield first.
    void rightclick(engine::Player& p, Vec3 pos) {
        game.interact().place_item(p, engine::PointedThing::node(pos, pos + Vec3(0, 1, 0)));
    }
    // Stands for the player leaving the form. The form name must be that of the form shown, which
    // is "default:chest_locked" when a key was used while sneaking.
    void close(engine::Player& p, const std::string& form = "default:chest") {
        game.forms().submit(p.name(), form, {{"quit", "true"}});
    }
    // Gives an empty string when the player has no form open, so a test can check for "no form"
    // with a plain comparison.
    std::string open_form(engine::Player& p) {
        auto f = game.forms().open_form(p.name());
        return f ? f->formname : "";
    }
    // A locked chest placed by `owner` at kChest.
    void place_locked(engine::Player& owner) {
        // Placed through the player, not with set, because the owner is taken from the placer; a
        // chest made with set has none.
        wield(owner, engine::ItemStack("default:chest_locked"));
        place_on(owner, kChest - Vec3(0, 1, 0));
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles here
        // because the function returns void.
        ASSERT_EQ(at(kChest), "default:chest_locked");
    }
    // The newer kind of key, with its secret in a metadata field of its own. It fits when the text
    // equals the one set_secret stores on the chest.
    engine::ItemStack key_with(const std::string& secret) {
        engine::ItemStack key("default:key");
        key.meta.set_string("secret", secret);
        return key;
    }
    void set_secret(const std::string& secret) {
        game.map().get_meta(kChest)->set_string("key_lock_secret", secret);
    }
};

TEST_F(ChestTest, LidStaysOpenUntilTheLastPlayerCloses) {
    set(kChest, "default:chest", 2);
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");

    rightclick(ann, kChest);
    EXPECT_EQ(at(kChest), "default:chest_open");
    EXPECT_EQ(game.map().get_node(kChest).param2, 2) << "the facing is kept";
    EXPECT_EQ(sounds("default_chest_open"), 1u);
    EXPECT_EQ(open_form(ann), "") << "the form comes 0.2 s later";
    // Longer than the 0.2 s delay, so the form must have arrived by now.
    game.run(0.3);
    EXPECT_EQ(open_form(ann), "default:chest");
    // The player's record of an open chest; its swap names the closed node to put back, here
    // default:chest. The ASSERT comes first because the next line dereferences the record.
    ASSERT_TRUE(open_chest(game, "ann"));
    EXPECT_EQ(open_chest(game, "ann")->swap, "chest");

    // A second player on a chest whose lid is already up: both now have a record, and the lid
    // depends on the last one.
    rightclick(bob, kChest);
    game.run(0.3);
    close(ann);
    EXPECT_FALSE(open_chest(game, "ann")) << "the record goes at once";
    // Well past the closing delay, so a lid that reacted to ann's quit alone would have shut by
    // now.
    game.run(0.5);
    EXPECT_EQ(at(kChest), "default:chest_open") << "bob still has it open";
    EXPECT_EQ(sounds("default_chest_close"), 0u);

    close(bob);
    EXPECT_EQ(at(kChest), "default:chest_open") << "the lid shuts 0.2 s later";
    game.run(0.3);
    EXPECT_EQ(at(kChest), "default:chest");
    EXPECT_EQ(game.map().get_node(kChest).param2, 2);
    // Two players closed the form, yet there is one closing sound: it belongs to the lid, not to
    // each player.
    EXPECT_EQ(sounds("default_chest_close"), 1u);

    // Another form's quit, or a close without an open chest, is not the chest's business.
    close(bob);
    game.run(0.3);
    EXPECT_EQ(sounds("default_chest_close"), 1u);
}

TEST_F(ChestTest, WhatStandsAboveDecidesWhetherTheLidLifts) {
    struct Case {
        const char* above;
        // Gives the attached nodes their direction; a block in the way leaves it at 0.
        int param2;
        bool lifts;
    };
    // The lid lifts under air and under thin attached nodes, whatever their draw type. Full nodes
    // block it, glass included although it can be seen through, and so does a node without a
    // definition.
    const Case cases[] = {
        {"air", 0, true},
        {"default:torch", 1, true},          // torch-like
        {"default:sign_wall_wood", 1, true},  // wall-mounted node box
        {"default:ladder_wood", 2, true},     // sign-like
        {"default:stone", 0, false},
        {"default:glass", 0, false},
        {"nowhere:unknown_node", 0, false},  // no definition
    };
    engine::Player& ann = player("ann");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above);
        set(kChest, "default:chest");
        set(kChest + Vec3(0, 1, 0), c.above, c.param2);
        // Taken anew in each pass, because the journal keeps the sounds of the earlier cases.
        const size_t closes = sounds("default_chest_close");
        rightclick(ann, kChest);
        // Read before any game.run: the swap to the open node is immediate, only the form is
        // delayed.
        EXPECT_EQ(at(kChest), c.lifts ? "default:chest_open" : "default:chest");
        game.run(0.3);
        EXPECT_EQ(open_form(ann), "default:chest") << "the form opens either way";
        close(ann);
        game.run(0.3);
        EXPECT_EQ(at(kChest), "default:chest");
        EXPECT_EQ(sounds("default_chest_close"), closes + 1) << "a blocked lid still sounds shut";
    }
}

// A chest that is gone by the time its form closes must not come back (empty, without its list).
TEST_F(ChestTest, ClosingDoesNotBringBackAChestThatWasBlownUp) {
    set(kChest, "default:chest");
    // Slots count from 1. The apples show that the blast hands out the contents.
    game.map().get_meta(kChest)->inventory().set_stack("main", 1, engine::ItemStack("default:apple 5"));
    engine::Player& ann = player("ann");
    rightclick(ann, kChest);
    game.run(0.3);
    ASSERT_EQ(at(kChest), "default:chest_open");

    const engine::NodeDef* def = node_def("default:chest_open");
    // Calls the callback as an explosion would. It returns the contents first and then the chest,
    // as default:chest and not as the open node that was hit.
    std::vector<engine::ItemStack> drops = def->on_blast(kChest, 1);
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].to_string(), "default:apple 5");
    EXPECT_EQ(drops[1].to_string(), "default:chest");
    EXPECT_EQ(at(kChest), "air");

    // Ann's record outlived the chest, so this close still schedules a lid. It has to look at the
    // node again before swapping, or an empty chest would appear in the air.
    close(ann);
    game.run(0.5);
    EXPECT_EQ(at(kChest), "air");
    EXPECT_EQ(sounds("default_chest_close"), 0u);

    // Something else built there meanwhile is left alone too.
    set(kChest, "default:chest");
    rightclick(ann, kChest);
    game.run(0.3);
    set(kChest, "default:stone");
    close(ann);
    game.run(0.5);
    // The same check with another node in place: the lid may be swapped back only where the open
    // chest still stands.
    EXPECT_EQ(at(kChest), "default:stone");
}

TEST_F(ChestTest, BlastsEmptyPlainChestsAndBookshelvesButSpareLockedChests) {
    struct Case {
        const char* node;
        const char* list;
        bool removed;
        // Null for the locked chests, which drop nothing; it is read only where removed is true.
        const char* dropped_node;
    };
    const Case cases[] = {
        {"default:chest", "main", true, "default:chest"},
        {"default:chest_open", "main", true, "default:chest"},
        {"default:chest_locked", "main", false, nullptr},
        {"default:chest_locked_open", "main", false, nullptr},
        {"default:bookshelf", "books", true, "default:bookshelf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        set(kChest, c.node);
        engine::NodeMeta* meta = game.map().get_meta(kChest);
        // Sizes the list by hand, so each node in the table has a slot 3 to fill, including the
        // open forms that are set here directly.
        meta->inventory().set_size(c.list, 16);
        meta->inventory().set_stack(c.list, 3, engine::ItemStack("default:book 2"));
        std::vector<engine::ItemStack> drops = node_def(c.node)->on_blast(kChest, 3);
        if (c.removed) {
            // One filled slot out of sixteen gives one stack plus the node itself, so empty slots
            // must not add empty stacks.
            ASSERT_EQ(drops.size(), 2u);
            EXPECT_EQ(drops[0].to_string(), "default:book 2");
            EXPECT_EQ(drops[1].to_string(), c.dropped_node);
            EXPECT_EQ(at(kChest), "air");
        } else {
            EXPECT_TRUE(drops.empty());
            EXPECT_EQ(at(kChest), c.node);
            // A locked chest must keep both its node and its contents, so the metadata is fetched
            // again after the blast and the books are looked up in their slot.
            EXPECT_EQ(game.map().get_meta(kChest)->inventory().get_stack(c.list, 3).to_string(), "default:book 2");
        }
    }
}

TEST_F(ChestTest, ChestsAreDugOnlyWhenEmptyAndNeverWhileOpen) {
    engine::Player& ann = player("ann");
    set(kChest, "default:chest");
    game.map().get_meta(kChest)->inventory().set_stack("main", 1, engine::ItemStack("default:stick"));
    EXPECT_FALSE(dig(ann, kChest));
    EXPECT_EQ(at(kChest), "default:chest");

    // Empties the chest, so the refusal checked next can come only from its being open.
    game.map().get_meta(kChest)->inventory().clear_list("main");
    rightclick(ann, kChest);
    // The open form refuses even its only user. It also names the closed chest as its drop, so the
    // open node does not end up as an item.
    EXPECT_FALSE(node_def("default:chest_open")->can_dig(kChest, &ann));
    EXPECT_EQ(node_def("default:chest_open")->drop->text, "default:chest");
    game.run(0.3);
    close(ann);
    game.run(0.3);
    EXPECT_TRUE(dig(ann, kChest));
    EXPECT_EQ(at(kChest), "air");
}

TEST_F(ChestTest, LockedChestBelongsToItsPlacer) {
    engine::Player& ann = player("ann");
    place_locked(ann);
    // Read from the map after an ordinary placement: owner, infotext and list must all be there
    // without a further step.
    const engine::NodeMeta* meta = game.map().find_meta(kChest);
    EXPECT_EQ(meta->get_string("owner"), "ann");
    EXPECT_EQ(meta->get_string("infotext"), "Locked Chest (owned by ann)");
    EXPECT_EQ(meta->inventory().get_size("main"), 32);
    // No secret exists until a key is made for the chest; a later test checks that no key fits in
    // this state.
    EXPECT_EQ(meta->get_string("key_lock_secret"), "");

    // Set without a placer: owned by nobody, so anybody may use it.
    set(kChest + Vec3(1, 0, 0), "default:chest_locked");
    EXPECT_EQ(game.map().find_meta(kChest + Vec3(1, 0, 0))->get_string("infotext"), "Locked Chest");
    EXPECT_TRUE(default_base::can_interact_with_node(game, &player("bob"), kChest + Vec3(1, 0, 0)));
}

TEST_F(ChestTest, LockedChestRefusesStrangersAndOpensForItsKey) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    place_locked(ann);
    set_secret("00112233445566ff");
    // Contents make can_dig false for everybody, whatever is wielded, which the loop below relies
    // on.
    game.map().get_meta(kChest)->inventory().set_stack("main", 1, engine::ItemStack("default:apple 3"));
    const engine::NodeDef* def = node_def("default:chest_locked");
    const engine::ItemStack apples("default:apple 3");

    struct Case {
        const char* what;
        engine::ItemStack wielded;
        bool allowed;
    };
    // The older kind of key keeps its secret inside a JSON text. The array, the nested object and
    // the null make the reader get past values it has no use for.
    engine::ItemStack legacy("default:key");
    legacy.meta.set_string("", R"({"secret":"00112233445566ff","other":[1,2,{"x":null}]})");
    // The right secret in a JSON text whose closing brace is missing: text that does not parse
    // must be refused, not searched for something that looks like the secret.
    engine::ItemStack damaged("default:key");
    damaged.meta.set_string("", R"({"secret":"00112233445566ff")");
    const Case cases[] = {
        {"nothing", engine::ItemStack(), false},
        {"matching key", key_with("00112233445566ff"), true},
        {"other key", key_with("ffffffffffffffff"), false},
        {"older key", legacy, true},
        {"damaged older key", damaged, false},
        {"skeleton key", engine::ItemStack("default:skeleton_key"), false},
        {"secret on a stick", [] {
             // The right secret on the wrong item: the wielded item must be a key, matching
             // metadata alone is not enough.
             engine::ItemStack s("default:stick");
             s.meta.set_string("secret", "00112233445566ff");
             return s;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wield(bob, c.wielded);
        // The allow callbacks answer with the number of items permitted, so full access to the
        // three apples is 3 and a refusal is 0.
        const int n = c.allowed ? 3 : 0;
        EXPECT_EQ(def->allow_metadata_inventory_put(kChest, "main", 1, apples, &bob), n);
        EXPECT_EQ(def->allow_metadata_inventory_take(kChest, "main", 1, apples, &bob), n);
        EXPECT_EQ(def->allow_metadata_inventory_move(kChest, "main", 1, "main", 2, 3, &bob), n);
        EXPECT_FALSE(def->can_dig(kChest, &bob)) << "never while it holds items";

        const size_t opens = sounds("default_chest_open");
        // Bob is not sneaking here, so a fitting key opens the chest as it would for the owner,
        // with lid, sound and the ordinary form.
        rightclick(bob, kChest);
        game.run(0.3);
        EXPECT_EQ(open_form(bob), c.allowed ? "default:chest" : "");
        EXPECT_EQ(sounds("default_chest_open"), opens + (c.allowed ? 1 : 0));
        // Submitted in the refused cases as well, where no chest is open and nothing may change.
        close(bob);
        game.run(0.3);
        EXPECT_EQ(at(kChest), "default:chest_locked");
    }
    EXPECT_TRUE(game.chat().recent("bob").empty()) << "a refused player is told nothing";

    // The owner, and only the owner, digs it once it is empty.
    game.map().get_meta(kChest)->inventory().clear_list("main");
    wield(bob, engine::ItemStack());
    // The chest is empty now, so this refusal rests on ownership; ann's dig right after shows that
    // nothing else stood in the way.
    EXPECT_FALSE(dig(bob, kChest));
    EXPECT_TRUE(dig(ann, kChest));
}

TEST_F(ChestTest, KeyWithSneakShowsTheFormWithoutLiftingTheLid) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    place_locked(ann);
    set_secret("0123456789abcdef");
    engine::PlayerControls sneak;
    sneak.sneak = true;
    // Controls stay set until changed, so each click by bob in this test is made while sneaking.
    bob.set_controls(sneak);

    wield(bob, key_with("fedcba9876543210"));
    rightclick(bob, kChest);
    EXPECT_EQ(open_form(bob), "") << "a key of another lock does nothing";

    wield(bob, key_with("0123456789abcdef"));
    // No game.run follows: this route shows the form immediately, under the locked chest's own
    // name.
    rightclick(bob, kChest);
    EXPECT_EQ(open_form(bob), "default:chest_locked") << "at once";
    EXPECT_EQ(at(kChest), "default:chest_locked");
    EXPECT_EQ(sounds("default_chest_open"), 0u);
    // Without a record there is no lid to shut, so the close below must stay silent.
    EXPECT_FALSE(open_chest(game, "bob"));
    close(bob, "default:chest_locked");
    game.run(0.3);
    EXPECT_EQ(sounds("default_chest_close"), 0u);

    // A chest that never had a secret opens for no key, not even one without a secret.
    set_secret("");
    wield(bob, engine::ItemStack("default:key"));
    rightclick(bob, kChest);
    EXPECT_EQ(open_form(bob), "");
}

TEST_F(ChestTest, OlderChestsAreConvertedOnceWhenTheirBlockLoads) {
    set(kChest, "default:chest");
    engine::NodeMeta* meta = game.map().get_meta(kChest);
    // Builds the layout of an older chest by hand: a form in the metadata and the items in a list
    // called "default:chest", with "main" removed.
    meta->set_string("formspec", "size[8,9]list[current_name;default:chest;0,0;8,4;]");
    meta->inventory().set_size("main", 0);
    meta->inventory().set_size("default:chest", 32);
    meta->inventory().set_stack("default:chest", 5, engine::ItemStack("default:coal_lump 7"));
    const engine::IVec3 block = engine::Map::block_of(engine::to_node(kChest));
    // Clears the block's list of conversions already applied; otherwise loading would take this
    // one as done and leave the old layout.
    game.map().set_applied_lbms(block, {});  // as stored by an older game
    game.map().unload_block(block);
    ASSERT_TRUE(game.map().load_block(block));

    // Fetched again, because the block was unloaded and the earlier pointer must not be used after
    // that.
    meta = game.map().get_meta(kChest);
    EXPECT_FALSE(meta->contains("formspec"));
    EXPECT_FALSE(meta->inventory().has_list("default:chest"));
    EXPECT_EQ(meta->inventory().get_size("main"), 32);
    // The stack keeps its slot number, 5, when it moves to the list "main".
    EXPECT_EQ(meta->inventory().get_stack("main", 5).to_string(), "default:coal_lump 7");

    // Once only: a list of that name made afterwards stays.
    meta->inventory().set_size("default:chest", 1);
    meta->inventory().set_stack("default:chest", 1, engine::ItemStack("default:stick"));
    game.map().unload_block(block);
    ASSERT_TRUE(game.map().load_block(block));
    // This time the list of applied conversions was left alone, so the second load must skip the
    // conversion even though a list of the old name exists again.
    EXPECT_TRUE(game.map().get_meta(kChest)->inventory().has_list("default:chest"));
}

TEST_F(ChestTest, BookshelfTakesOnlyBooksAndShowsItsEmptySlots) {
    engine::Player& ann = player("ann");
    set(kChest, "default:bookshelf");
    // Reads the form stored on the node and counts the slot pictures, one for each empty slot.
    // This shows whether the form is rebuilt after every change of the contents.
    auto overlays = [&] {
        int n = 0;
        for (const auto& e : engine::parse_formspec(game.map().find_meta(kChest)->get_string("formspec")))
            if (e.type == "image" && e.texture == "default_bookshelf_slot.png") ++n;
        return n;
    };
    EXPECT_EQ(overlays(), 16);
    EXPECT_EQ(game.map().find_meta(kChest)->inventory().get_size("books"), 16);

    // Puts the item into the player's first slot, overwriting what an earlier call left there,
    // then moves it to the given shelf slot. The result tells whether the move was accepted.
    auto put = [&](const std::string& item, int slot) {
        ann.inventory().set_stack("main", 1, engine::ItemStack(item));
        return game.inventories().do_inventory_action(
            ann, engine::InventoryAction::put("ann", "main", 1, engine::InventoryLocation::node(kChest), "books", slot));
    };
    EXPECT_FALSE(put("default:stick", 1));
    EXPECT_TRUE(put("default:book", 1));
    EXPECT_TRUE(put("default:book_written", 10));
    // Two books in sixteen slots leave fourteen pictures; the refused stick changed nothing.
    EXPECT_EQ(overlays(), 14);
    EXPECT_FALSE(dig(ann, kChest));

    // Taking must refresh the form just as putting does: fifteen empty slots again, with the
    // written book still in slot 10.
    EXPECT_TRUE(game.inventories().do_inventory_action(
        ann, engine::InventoryAction::take(engine::InventoryLocation::node(kChest), "books", 1, "ann", "main", 2)));
    EXPECT_EQ(overlays(), 15);
}

TEST_F(ChestTest, ChestFormShowsTheChestAndThePlayerInventory) {
    set(kChest, "default:chest");
    engine::Player& ann = player("ann");
    rightclick(ann, kChest);
    game.run(0.3);
    const auto form = game.forms().open_form("ann");
    ASSERT_TRUE(form);
    std::vector<std::string> lists;
    // Kept in form order, as location, list and start index. The player's inventory appears twice,
    // since the first eight slots are shown apart from those starting at index 8.
    for (const auto& e : form->elements)
        if (e.type == "list") lists.push_back(e.location + " " + e.list + " " + std::to_string(e.start_index));
    EXPECT_EQ(lists, (std::vector<std::string>{"nodemeta:2,1,0 main 0", "current_player main 0",
                                               "current_player main 8"}));
    // The chest's list is reachable through the form's inventory action.
    ann.inventory().set_stack("main", 3, engine::ItemStack("default:stick 4"));
    // Addresses the chest by its node position and the list named in the form, after ann has
    // opened it.
    EXPECT_TRUE(game.inventories().do_inventory_action(
        ann, engine::InventoryAction::put("ann", "main", 3, engine::InventoryLocation::node(kChest), "main", 1)));
    // The move is also logged, with the player, the item and the chest's position.
    EXPECT_TRUE(game.log().contains("ann moves default:stick to chest at (2,1,0)"));
}

}  // namespace
}  // namespace default_::test
