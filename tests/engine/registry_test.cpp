/*
 * Tests how definitions are stored in the registry and found again by name, alias or content id.
 * Each test builds its own Registry, registers a few small definitions and then reads them back,
 * so no state passes between tests. Several tests take one name through a chain of changes, and
 * there the order of the calls matters. Addresses are compared as well as values: node_or_unknown
 * and node_by_id must fall back to the very definition stored as "unknown", while node and item
 * give null.
 */
#include "engine/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

NodeDef node(const std::string& name) {
    NodeDef d;
    d.name = name;
    return d;
}

ItemDef item(const std::string& name) {
    ItemDef d;
    d.name = name;
    return d;
}

TEST(Registry, BuiltInNodesAndIds) {
    Registry reg;
    struct Case {
        const char* name;
        content_t id;
        bool walkable, buildable_to, floodable, sunlight;
    } cases[] = {
        {"air", CONTENT_AIR, false, true, true, true},
        {"ignore", CONTENT_IGNORE, false, false, false, true},
        {"unknown", CONTENT_UNKNOWN, true, false, false, false},
    };
    // Going from name to id and from id back to name must agree, since either direction may be
    // used to reach the same definition.
    for (const auto& c : cases) {
        const NodeDef* d = reg.node(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(reg.find_id(c.name), c.id) << c.name;
        EXPECT_EQ(reg.name_of(c.id), c.name);
        EXPECT_EQ(d->walkable, c.walkable) << c.name;
        EXPECT_EQ(d->buildable_to, c.buildable_to) << c.name;
        EXPECT_EQ(d->floodable, c.floodable) << c.name;
        EXPECT_EQ(d->sunlight_propagates, c.sunlight) << c.name;
        EXPECT_EQ(d->type, ItemType::Node);
    }
    EXPECT_EQ(reg.node("air")->drawtype, "airlike");
    EXPECT_FALSE(reg.node("air")->pointable);
    EXPECT_FALSE(reg.node("air")->diggable);
    EXPECT_EQ(reg.node("air")->paramtype, "light");
    EXPECT_GT(reg.node("unknown")->group("dig_immediate"), 0);
}

TEST(Registry, DefaultsAndKinds) {
    Registry reg;
    // The returned reference is the stored definition, so its name already lacks the leading
    // colon.
    NodeDef& n = reg.register_node(node(":other:stone"));  // ":" registers under another prefix
    EXPECT_EQ(n.name, "other:stone");
    EXPECT_EQ(n.type, ItemType::Node);
    EXPECT_TRUE(n.walkable);
    EXPECT_TRUE(n.pointable);
    EXPECT_TRUE(n.diggable);
    EXPECT_FALSE(n.buildable_to);
    EXPECT_EQ(n.drawtype, "normal");
    EXPECT_EQ(n.paramtype2, "none");
    EXPECT_EQ(n.stack_max, 99);
    EXPECT_FALSE(n.drop.has_value());  // drops itself

    EXPECT_EQ(reg.register_craftitem(item("t:stick")).type, ItemType::Craft);
    EXPECT_EQ(reg.register_tool(item("t:pick")).stack_max, 1);
    // A tool given no stack size ends up with 1, not the 99 seen on the node above; a size of 5
    // set beforehand must survive.
    ItemDef big = item("t:bundle");
    big.stack_max = 5;
    EXPECT_EQ(reg.register_tool(big).stack_max, 5);  // given values are kept
    EXPECT_TRUE(reg.item("t:pick")->is_tool());
    EXPECT_EQ(reg.node("t:stick"), nullptr);  // an item that is not a node
    EXPECT_EQ(reg.item("t:missing"), nullptr);
    EXPECT_EQ(&reg.node_or_unknown("t:missing"), reg.node("unknown"));
}

TEST(Registry, RefusesBadAndBuiltInNames) {
    Registry reg;
    std::vector<std::string> warnings;
    reg.set_warning_sink([&](const std::string& w) { warnings.push_back(w); });
    // Counted before the refused calls, so the check does not depend on how many built-in entries
    // there are.
    size_t before = reg.items().size();
    NodeDef air = node("air");
    air.walkable = true;
    reg.register_node(air);
    reg.register_node(node(""));
    reg.register_craftitem(item("has blank"));
    EXPECT_EQ(reg.items().size(), before);
    EXPECT_EQ(warnings.size(), 3u);
    EXPECT_FALSE(reg.node("air")->walkable);
}

TEST(Registry, AliasesResolveButNeverHideRegisteredNames) {
    Registry reg;
    reg.register_node(node("new:stone"));
    reg.register_node(node("old:kept"));
    reg.register_alias("old:stone", "new:stone");
    reg.register_alias("old:kept", "new:stone");  // the name is registered: ignored
    // Each of these two names stands for the other, so a lookup that followed aliases without a
    // stop would never return.
    reg.register_alias("loop:a", "loop:b");
    reg.register_alias("loop:b", "loop:a");
    EXPECT_EQ(reg.resolve("old:stone"), "new:stone");
    EXPECT_EQ(reg.item("old:stone"), reg.item("new:stone"));
    EXPECT_EQ(reg.id_of("old:stone"), reg.id_of("new:stone"));
    EXPECT_TRUE(reg.is_alias("old:stone"));
    EXPECT_EQ(reg.item("old:kept")->name, "old:kept");
    EXPECT_EQ(reg.item("loop:a"), nullptr);  // a loop resolves to nothing registered
    // The forced form replaces an alias that already exists: old:stone led to new:stone and now
    // leads to old:kept.
    reg.register_alias_force("old:stone", "old:kept");
    EXPECT_EQ(reg.resolve("old:stone"), "old:kept");
}

TEST(Registry, OverrideKeepsNameAndKindAndUpdatesContent) {
    Registry reg;
    reg.register_node(node("t:glass"));
    content_t id = reg.id_of("t:glass");
    // The callback may edit the definition freely, but the name it sets is put back: the entry
    // stays under t:glass and t:renamed finds nothing.
    EXPECT_TRUE(reg.override_node("t:glass", [](NodeDef& d) {
        d.walkable = false;
        d.groups["cracky"] = 3;
        d.name = "t:renamed";
    }));
    EXPECT_FALSE(reg.node_by_id(id).walkable);
    EXPECT_EQ(reg.node("t:glass")->group("cracky"), 3);
    EXPECT_EQ(reg.item("t:renamed"), nullptr);
    // The call reports success although the change of kind does not stick. A node turned into a
    // tool would leave its content id without a node behind it.
    EXPECT_TRUE(reg.override_item("t:glass", [](ItemDef& d) { d.type = ItemType::Tool; }));
    EXPECT_EQ(reg.item("t:glass")->type, ItemType::Node);
    EXPECT_FALSE(reg.override_item("t:missing", [](ItemDef&) {}));

    // Registering again replaces the definition behind the same content id.
    NodeDef again = node("t:glass");
    again.light_source = 7;
    reg.register_node(again);
    EXPECT_EQ(reg.id_of("t:glass"), id);
    EXPECT_EQ(reg.node_by_id(id).light_source, 7);
    EXPECT_TRUE(reg.unregister_item("t:glass"));
    // The id outlives the definition: it now leads to the unknown node but still knows its old
    // name.
    EXPECT_EQ(&reg.node_by_id(id), reg.node("unknown"));
    EXPECT_EQ(reg.name_of(id), "t:glass");  // the stored name is kept
}

TEST(Registry, UnknownNamesGetIdsAndItemsAreSorted) {
    Registry reg;
    reg.register_node(node("b:node"));
    reg.register_craftitem(item("a:item"));
    reg.register_tool(item("c:tool"));
    // Asking for the id of an unregistered name hands one out, above the built-in ids, and keeps
    // the name with it.
    content_t u = reg.id_of("gone:node");
    EXPECT_GT(u, CONTENT_UNKNOWN);
    EXPECT_EQ(reg.name_of(u), "gone:node");
    EXPECT_EQ(&reg.node_by_id(u), reg.node("unknown"));
    EXPECT_EQ(&reg.node_by_id(60000), reg.node("unknown"));  // never given
    EXPECT_EQ(reg.item("gone:node"), nullptr);
    // By id, as by name: a registered node, or nothing for a name that is no node.
    for (const char* name : {"b:node", "gone:node", "a:item", "unknown", "air", "ignore"})
        EXPECT_EQ(reg.registered_node(reg.id_of(name)), reg.node(name)) << name;

    std::vector<std::string> names;
    for (auto* d : reg.items()) names.push_back(d->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a:item", "air", "b:node", "c:tool", "ignore", "unknown"}));
    // Only air, b:node, ignore and unknown count here; gone:node has an id but no definition.
    EXPECT_EQ(reg.nodes().size(), 4u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(RegistryHand, TheEmptyNameIsTheHandAndNoNode) {
    Registry reg;
    ItemDef hand;
    // The colon prefix is stripped, which leaves the empty name. Registered this way as a tool it
    // is accepted, while a node with an empty name is refused.
    hand.name = ":";
    hand.tool_capabilities = ToolCapabilities{};
    hand.tool_capabilities->groupcaps["crumbly"] = GroupCap{{{2, 3.0}}, 0, 1};
    reg.register_tool(hand);
    ASSERT_NE(reg.item(""), nullptr);
    EXPECT_TRUE(reg.item("")->tool_capabilities.has_value());

    NodeDef unnamed;
    unnamed.name = "";
    reg.register_node(unnamed);
    EXPECT_EQ(reg.node(""), nullptr);
}

}  // namespace
}  // namespace engine
