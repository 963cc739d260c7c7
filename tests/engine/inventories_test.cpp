/*
 * Checks how stacks move between players, detached inventories and node inventories, and how
 * callbacks limit that. An action test plants stacks, sends actions through do_inventory_action on
 * behalf of alice, and then looks at both ends and at what the callbacks recorded: an allow
 * callback settles how much may move, an on callback reports what did. Slots count from 1. A
 * target slot of 0 lets the inventory choose the slot, and a count of 0 asks for the whole stack.
 * The last test needs no game and covers the text form of locations.
 */
#include "engine/inventories.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"

namespace engine {
namespace {

using Loc = InventoryLocation;

// Puts alice at the origin of a small loaded map. Whatever a joining player is given is cleared
// from her main list, so the counts in the tests start from nothing.
class InventoryActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ItemDef stone;
        stone.name = "default:stone";
        game.registry().register_craftitem(stone);
        ItemDef dirt;
        dirt.name = "default:dirt";
        game.registry().register_craftitem(dirt);
        // Node inventories are reachable only on loaded ground, so the chest test depends on this
        // area.
        ASSERT_TRUE(game.map().emerge_area({-8, -8, -8}, {8, 8, 8}));
        ASSERT_TRUE(game.players().join("alice").valid());
        alice = game.players().get("alice");
        alice->set_pos({0, 0, 0});
        main().clear_list("main");
    }
    Inventory& main() { return *alice->get_inventory(); }
    Inventories& invs() { return game.inventories(); }
    // A detached inventory "d" with a "main" of 8 slots, first slot holding `first`.
    Inventory* detached(DetachedCallbacks cbs, const std::string& first = "", const std::string& player = "") {
        // Calling this again in one test gives the same inventory with new callbacks. Slot 1 is
        // set afresh below, but other slots keep what they had.
        Inventory* inv = invs().create_detached("d", std::move(cbs), player);
        inv->set_size("main", 8);
        inv->set_stack("main", 1, ItemStack(first));
        return inv;
    }
    bool take(int from_index, int to_index, int count = 0) {
        return invs().do_inventory_action(*alice, InventoryAction::take(Loc::detached("d"), "main", from_index, "alice",
                                                                        "main", to_index, count));
    }
    bool put(int from_index, int to_index, int count = 0) {
        return invs().do_inventory_action(
            *alice, InventoryAction::put("alice", "main", from_index, Loc::detached("d"), "main", to_index, count));
    }
    Game game;
    Player* alice = nullptr;
};

// The answer is an upper limit on the count asked for: with 10 in the source, answer 4 moves 4 and
// leaves 6, while answer 50 with 3 asked moves 3 and leaves 7. Among the negative answers tried,
// -1 means endless and -7 is a refusal.
TEST_F(InventoryActionTest, AllowTakeAnswersDecideWhatMoves) {
    struct Case {
        int answer;
        int asked;
        bool moves;
        int got;   // in alice's slot 1
        int left;  // in the source slot
    } cases[] = {
        {0, 0, false, 0, 10},   // refused
        {-7, 0, false, 0, 10},  // nonsense answer: refused
        {4, 0, true, 4, 6},     // part of the stack
        {50, 3, true, 3, 7},    // above the count asked: cut to it
        {-1, 0, true, 10, 10},  // endless source: the taker gets it, the source keeps it
        {-1, 2, true, 2, 10},
    };
    for (const auto& c : cases) {
        // Stone left from the previous case would merge with the new stack and spoil the count.
        main().clear_list("main");
        std::vector<ItemStack> taken;
        DetachedCallbacks cbs;
        cbs.allow_take = [&](Inventory&, const std::string&, int, const ItemStack&, Actor*) { return c.answer; };
        // The callback is told the list and slot of the detached side, where the stack came from.
        cbs.on_take = [&](Inventory&, const std::string& list, int index, const ItemStack& s, Actor* p) {
            EXPECT_EQ(list, "main");
            EXPECT_EQ(index, 1);
            EXPECT_EQ(p, alice);
            taken.push_back(s);
        };
        Inventory* d = detached(cbs, "default:stone 10");
        EXPECT_EQ(take(1, 1, c.asked), c.moves) << c.answer;
        EXPECT_EQ(main().get_stack("main", 1).count, c.got) << c.answer;
        EXPECT_EQ(d->get_stack("main", 1).count, c.left) << c.answer;
        // One report for a move and none for a refusal. It has to be an assertion, since taken[0]
        // is read next.
        ASSERT_EQ(taken.size(), c.moves ? 1u : 0u) << c.answer;
        if (c.moves) {
            // The report carries the amount that reached alice, also for an endless source whose
            // own count did not change.
            EXPECT_EQ(taken[0], ItemStack("default:stone", c.got)) << c.answer;
        }
    }
}

TEST_F(InventoryActionTest, EndlessSinkAndRefusingPut) {
    std::vector<ItemStack> put_in;
    DetachedCallbacks trash;
    // On the receiving side -1 means an endless sink: the 4 stones leave alice, 10 - 4 = 6, and
    // are reported, but are not stored.
    trash.allow_put = [](Inventory&, const std::string&, int, const ItemStack&, Actor*) { return -1; };
    trash.on_put = [&](Inventory&, const std::string&, int, const ItemStack& s, Actor*) { put_in.push_back(s); };
    Inventory* d = detached(trash);
    main().set_stack("main", 1, ItemStack("default:stone 10"));
    EXPECT_TRUE(put(1, 1, 4));
    EXPECT_EQ(main().get_stack("main", 1).count, 6);
    EXPECT_TRUE(d->get_stack("main", 1).empty());  // the sink stays as it was
    EXPECT_EQ(put_in, std::vector<ItemStack>{ItemStack("default:stone 4")});

    DetachedCallbacks closed;
    closed.allow_put = [](Inventory&, const std::string&, int, const ItemStack&, Actor*) { return 0; };
    closed.on_put = [&](Inventory&, const std::string&, int, const ItemStack& s, Actor*) { put_in.push_back(s); };
    // Replaces the callbacks of the same inventory "d", so the next put meets the refusing ones.
    detached(closed);
    EXPECT_FALSE(put(1, 1));
    EXPECT_EQ(main().get_stack("main", 1).count, 6);
    // Still the one entry from the sink: a refused put is not reported.
    EXPECT_EQ(put_in.size(), 1u);
}

TEST_F(InventoryActionTest, StacksMergeSwapOrStay) {
    std::vector<std::string> events;
    DetachedCallbacks cbs;
    cbs.on_put = [&](Inventory&, const std::string&, int i, const ItemStack& s, Actor*) {
        events.push_back("put " + std::to_string(i) + " " + s.to_string());
    };
    cbs.on_take = [&](Inventory&, const std::string&, int i, const ItemStack& s, Actor*) {
        events.push_back("take " + std::to_string(i) + " " + s.to_string());
    };
    // No allow callbacks are set, so only stack sizes and item names limit the moves here.
    Inventory* d = detached(cbs, "default:stone 95");

    // Onto the same item: as many as fit.
    main().set_stack("main", 1, ItemStack("default:stone 10"));
    // A partial move counts as success: 95 + 10 is 105, the stack holds 99, so 4 move and 6 stay.
    EXPECT_TRUE(put(1, 1));
    EXPECT_EQ(d->get_stack("main", 1).count, 99);
    EXPECT_EQ(main().get_stack("main", 1).count, 6);
    EXPECT_FALSE(put(1, 1));  // full now

    // Onto another item: a whole stack swaps, a part does not.
    main().set_stack("main", 2, ItemStack("default:dirt 5"));
    // Three of five dirt cannot trade places with the stone, as the other two would still fill the
    // slot that the stone needs.
    EXPECT_FALSE(put(2, 1, 3));
    // Drops the report of the earlier put, so that the list compared below holds the swap alone.
    events.clear();
    EXPECT_TRUE(put(2, 1));
    EXPECT_EQ(d->get_stack("main", 1), ItemStack("default:dirt 5"));
    EXPECT_EQ(main().get_stack("main", 2), ItemStack("default:stone 99"));
    // The other stack is reported too: it left the detached slot.
    EXPECT_EQ(events, (std::vector<std::string>{"put 1 default:dirt 5", "take 1 default:stone 99"}));

    // Slot 0: the first stack of the item with room, else the first empty slot.
    d->set_stack("main", 3, ItemStack("default:stone 50"));
    main().set_stack("main", 3, ItemStack("default:stone 20"));
    // Slot 2 is empty and comes first, but slot 3 already holds stone with room, so it is chosen:
    // 50 + 20 = 70.
    EXPECT_TRUE(put(3, 0));
    EXPECT_EQ(d->get_stack("main", 3).count, 70);
    main().set_stack("main", 4, ItemStack("default:stone 40"));
    // Slot 3 has room for 29 more, so 40 - 29 = 11 stay with alice, and slot 2 is still empty
    // afterwards.
    EXPECT_TRUE(put(4, 0));
    EXPECT_EQ(d->get_stack("main", 3).count, 99);
    EXPECT_EQ(main().get_stack("main", 4).count, 11);  // one slot only: the rest stays
    EXPECT_TRUE(d->get_stack("main", 2).empty());
}

// A swap is two moves at once, so the stack coming back needs permission as well. If either
// direction is refused, neither stack may change.
TEST_F(InventoryActionTest, ASwapNeedsTheOtherSideToTakeTheStackBack) {
    DetachedCallbacks cbs;
    // Only stone may leave the detached inventory.
    cbs.allow_take = [](Inventory&, const std::string&, int, const ItemStack& s, Actor*) {
        return s.name == "default:stone" ? s.count : 0;
    };
    Inventory* d = detached(cbs, "default:dirt 3");
    main().set_stack("main", 1, ItemStack("default:stone 5"));
    // Putting stone in is allowed, but the dirt would have to leave and allow_take answers 0 for
    // it.
    EXPECT_FALSE(put(1, 1));
    EXPECT_EQ(d->get_stack("main", 1), ItemStack("default:dirt 3"));
    EXPECT_EQ(main().get_stack("main", 1), ItemStack("default:stone 5"));

    // An endless source never swaps.
    DetachedCallbacks endless;
    endless.allow_take = [](Inventory&, const std::string&, int, const ItemStack&, Actor*) { return -1; };
    detached(endless, "default:dirt 3");
    // Alice's slot holds stone, so taking dirt into it would need a swap, and a source that keeps
    // its stack has no slot to give in return.
    EXPECT_FALSE(take(1, 1));
    EXPECT_EQ(main().get_stack("main", 1), ItemStack("default:stone 5"));
}

TEST_F(InventoryActionTest, MovesWithinOneInventoryAskAllowMove) {
    std::vector<int> moved;
    DetachedCallbacks cbs;
    // Moves inside one inventory ask this callback with both slots and the count. Here only slot 1
    // may be moved from.
    cbs.allow_move = [](Inventory&, const std::string&, int from, const std::string&, int, int count, Actor*) {
        return from == 1 ? count : 0;
    };
    cbs.on_move = [&](Inventory&, const std::string&, int, const std::string&, int, int count, Actor*) {
        moved.push_back(count);
    };
    Inventory* d = detached(cbs, "default:stone 10");
    d->set_stack("main", 2, ItemStack("default:dirt 2"));
    auto move = [&](int from, int to, int count) {
        return invs().do_inventory_action(*alice, {Loc::detached("d"), "main", from, Loc::detached("d"), "main", to, count});
    };
    EXPECT_TRUE(move(1, 5, 4));
    EXPECT_FALSE(move(2, 6, 0));
    // The refused move from slot 2 left no entry, so on_move runs for completed moves only.
    EXPECT_EQ(moved, std::vector<int>{4});
    EXPECT_EQ(d->get_stack("main", 5).count, 4);

    // The player's own lists: anything goes, between lists too.
    main().set_stack("main", 1, ItemStack("default:stone 7"));
    // No callback is involved. The last two numbers are the target slot 5 and the count 2, so 2 of
    // the 7 stones go to the craft list.
    EXPECT_TRUE(invs().do_inventory_action(*alice, {Loc::player("alice"), "main", 1, Loc::player("alice"), "craft", 5, 2}));
    EXPECT_EQ(main().get_stack("craft", 5).count, 2);
}

// Each row is wrong in one way and must return false with alice's 10 stones still in slot 1. As
// nothing may change, the rows can share one set-up.
TEST_F(InventoryActionTest, ActionsThatMustBeRefused) {
    ASSERT_TRUE(game.players().join("bob").valid());
    main().set_stack("main", 1, ItemStack("default:stone 10"));
    // Given a main list, so that the refusal is due to the owner's name and not to a missing list.
    invs().create_detached("bobs", {}, "bob")->set_size("main", 4);
    DetachedCallbacks throwing;
    // The return type has to be written out: the body only throws, so it would be deduced as void
    // and not fit the callback.
    throwing.allow_put = [](Inventory&, const std::string&, int, const ItemStack&, Actor*) -> int {
        throw std::runtime_error("callback bug");
    };
    invs().create_detached("bug", throwing)->set_size("main", 4);
    // Builds an action from alice's main list, so that a row names only what differs: the target,
    // the slots and perhaps a count.
    auto to = [&](Loc loc, const char* list, int from, int index, int count = 0) {
        return InventoryAction{Loc::player("alice"), "main", from, std::move(loc), list, index, count};
    };
    struct Case {
        const char* what;
        InventoryAction action;
    } cases[] = {
        {"another player's inventory", to(Loc::player("bob"), "main", 1, 1)},
        {"a detached inventory for another player", to(Loc::detached("bobs"), "main", 1, 1)},
        {"an unknown detached inventory", to(Loc::detached("nope"), "main", 1, 1)},
        {"a list that does not exist", to(Loc::player("alice"), "nolist", 1, 1)},
        {"a slot past the end", to(Loc::player("alice"), "main", 1, 33)},
        {"a source slot past the end", to(Loc::player("alice"), "main", 40, 2)},
        {"an empty source slot", to(Loc::player("alice"), "main", 2, 3)},
        {"a negative count", to(Loc::player("alice"), "main", 1, 2, -3)},
        {"the same slot", to(Loc::player("alice"), "main", 1, 1)},
        {"into the craft preview", to(Loc::player("alice"), "craftpreview", 1, 1)},
        {"a node that is not loaded", to(Loc::node({1000, 0, 0}), "main", 1, 1)},
        {"a callback that throws", to(Loc::detached("bug"), "main", 1, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(invs().do_inventory_action(*alice, c.action)) << c.what;
        EXPECT_EQ(main().get_stack("main", 1), ItemStack("default:stone 10")) << c.what;
    }
    // The exception is caught inside the action, which counts it as a refusal and puts its text in
    // the log.
    EXPECT_TRUE(game.log().contains("callback bug"));
}

// A node's callbacks come from its definition, so they also receive the position, which tells one
// chest from another.
TEST_F(InventoryActionTest, NodeInventoriesUseTheNodeDefinition) {
    std::vector<std::string> events;
    NodeDef chest;
    chest.name = "test:chest";
    chest.allow_metadata_inventory_put = [&](Vec3 pos, const std::string&, int, const ItemStack&, Actor* p) {
        events.push_back("allow_put " + to_string(pos) + " " + p->get_player_name());
        // Fewer than the 10 offered, so that the count moved shows the answer was used.
        return 3;
    };
    chest.on_metadata_inventory_put = [&](Vec3, const std::string& list, int index, const ItemStack& s, Actor*) {
        events.push_back("put " + list + " " + std::to_string(index) + " " + s.to_string());
    };
    chest.on_metadata_inventory_take = [&](Vec3, const std::string&, int, const ItemStack& s, Actor*) {
        events.push_back("take " + s.to_string());
    };
    game.registry().register_node(chest);
    Vec3 pos{2, 0, 1};
    ASSERT_TRUE(game.map().set_node(pos, {"test:chest"}));
    // The inventory lives in the node's metadata, so it is fetched after the node has been placed.
    Inventory& inv = game.map().get_meta(pos)->inventory();
    inv.set_size("main", 32);
    main().set_stack("main", 1, ItemStack("default:stone 10"));

    EXPECT_TRUE(invs().do_inventory_action(*alice, InventoryAction::put("alice", "main", 1, Loc::node(pos), "main", 5)));
    EXPECT_EQ(inv.get_stack("main", 5).count, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"allow_put (2,0,1) alice", "put main 5 default:stone 3"}));

    events.clear();
    // The chest defines no allow callback for taking, so the take goes through and just the report
    // is recorded.
    EXPECT_TRUE(invs().do_inventory_action(*alice, InventoryAction::take(Loc::node(pos), "main", 5, "alice", "main", 2)));
    EXPECT_EQ(events, std::vector<std::string>{"take default:stone 3"});
    EXPECT_EQ(main().get_stack("main", 2).count, 3);

    // From afar the chest is out of reach.
    alice->set_pos({2 + Inventories::kMaxNodeDistance + 1, 0, 1});
    EXPECT_FALSE(invs().do_inventory_action(*alice, InventoryAction::put("alice", "main", 1, Loc::node(pos), "main", 5)));
    // The take above emptied this slot, so 0 shows that nothing was put in from afar.
    EXPECT_EQ(inv.get_stack("main", 5).count, 0);
}

// The name is the identity: creating it again returns the same object, so pointers from the first
// call stay good until the inventory is removed.
TEST_F(InventoryActionTest, DetachedInventoriesAreKeptByName) {
    Inventory* a = invs().create_detached("shared", {});
    a->set_size("main", 16);
    a->set_stack("main", 3, ItemStack("default:stone"));
    // Made again: new callbacks, same content.
    Inventory* b = invs().create_detached("shared", {}, "alice");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->get_stack("main", 3), ItemStack("default:stone"));
    // The second call also replaced the player the inventory is meant for; the first had named
    // none.
    EXPECT_EQ(*invs().detached_player("shared"), "alice");
    EXPECT_EQ(invs().create_detached("", {}), nullptr);
    EXPECT_EQ(invs().get_inventory(Loc::detached("shared")), a);
    EXPECT_EQ(invs().get_inventory(Loc::player("alice")), alice->get_inventory());
    // From here a and b must not be used. The name is free again, and a second removal reports
    // that nothing was there.
    EXPECT_TRUE(invs().remove_detached("shared"));
    EXPECT_EQ(invs().get_detached("shared"), nullptr);
    EXPECT_FALSE(invs().remove_detached("shared"));
}

// "current_player" and "context" are relative: they stand for the name and the node position
// passed to the parser. The other forms carry their own target, and a node needs three whole
// numbers.
TEST(InventoryLocationText, ReadsFormListLocations) {
    struct Case {
        const char* text;
        std::optional<InventoryLocation> want;
    } cases[] = {
        {"current_player", InventoryLocation::player("me")},
        {"player:bob", InventoryLocation::player("bob")},
        {"detached:creative_me", InventoryLocation::detached("creative_me")},
        {"nodemeta:1,-2,3", InventoryLocation::node({1, -2, 3})},
        {"context", InventoryLocation::node({4, 5, 6})},
        {"nodemeta:1,2", std::nullopt},
        {"nodemeta:a,b,c", std::nullopt},
        {"player:", std::nullopt},
        {"elsewhere", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_inventory_location(c.text, "me", Vec3{4, 5, 6});
        // Compared before the values, so that a text wrongly accepted or wrongly refused fails
        // here, and the values are read only when both exist.
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got && c.want) {
            EXPECT_EQ(*got, *c.want) << c.text;
        }
    }
    // Without a node position there is nothing for "context" to stand for, so the result is empty.
    EXPECT_FALSE(parse_inventory_location("context", "me"));
    // The written form is one that the parser reads, as the same text in the table shows.
    EXPECT_EQ(InventoryLocation::node({1, -2, 3}).to_string(), "nodemeta:1,-2,3");
}

}  // namespace
}  // namespace engine
