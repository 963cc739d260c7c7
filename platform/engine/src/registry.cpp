/*
 * Keeps item and node definitions by name, the aliases that lead to them, and the numeric content
 * ids under which nodes are stored. Registering checks the name, stores the definition and
 * repoints the id's cached definition, so an id keeps its number and name while what it means can
 * change or fall back to "unknown". Lookups prefer a registered name and follow aliases otherwise.
 * Changes to definitions, aliases and ids move a revision on, which lets holders of resolved
 * results notice that theirs are stale.
 */
#include "engine/registry.hpp"

#include <limits>

namespace engine {

namespace {

constexpr size_t kMaxContent = std::numeric_limits<content_t>::max();
constexpr int kMaxAliasDepth = 16;

bool builtin(std::string_view name) { return name == "air" || name == "ignore" || name == "unknown"; }

}  // namespace

Registry::Registry() {
    NodeDef air;
    air.name = "air";
    air.description = "Air";
    air.drawtype = "airlike";
    air.paramtype = "light";
    air.walkable = air.pointable = air.diggable = false;
    air.buildable_to = air.floodable = air.sunlight_propagates = true;
    air.is_ground_content = false;
    air.drop = Drop{};
    air.groups = {{"not_in_creative_inventory", 1}};

    NodeDef ignore = air;
    ignore.name = "ignore";
    ignore.description = "Ignore";
    ignore.buildable_to = ignore.floodable = false;

    NodeDef unknown;
    unknown.name = "unknown";
    unknown.description = "Unknown Node";
    unknown.groups = {{"dig_immediate", 2}, {"not_in_creative_inventory", 1}};
    unknown.drop = Drop{};
    unknown.is_ground_content = false;

    for (NodeDef* d : {&air, &ignore, &unknown}) {
        d->type = ItemType::Node;
        store(std::make_shared<NodeDef>(*d));
    }
    // Held apart from the map as the fallback for names and ids that have no node definition.
    unknown_ = std::static_pointer_cast<NodeDef>(items_.find("unknown")->second);
    // Refused registrations are written here, so callers still get a reference they can edit
    // without touching the registry. The next refusal overwrites it.
    refused_ = std::make_shared<NodeDef>();
    // Ids are handed out from 0 in call order, so the order of these three calls fixes the
    // built-in ids.
    id_of("air");
    id_of("ignore");
    id_of("unknown");
}

bool Registry::check_name(std::string& name, const char* what, bool may_be_hand) {
    // One leading colon is cut from the caller's own string, so ":a:b" is checked and stored as
    // "a:b".
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    // The empty name is the hand: the item used when nothing is wielded.
    bool bad = (name.empty() && !may_be_hand) || name.find_first_of(" \t\r\n") != std::string::npos;
    if (bad || builtin(name)) {
        warn(std::string("Refused to register ") + what + " \"" + name + "\": " +
             (bad ? "a name must hold no blanks, and only the hand may be unnamed" : "the name is built in"));
        return false;
    }
    return true;
}

ItemDef& Registry::store(std::shared_ptr<ItemDef> def) {
    std::string name = def->name;
    auto& slot = items_[name];
    slot = std::move(def);
    // Must follow the assignment to the slot, because the refresh looks the definition up by name
    // again.
    refresh_id(name);
    return *slot;
}

void Registry::refresh_id(const std::string& name) {
    ++revision_;
    auto it = ids_.find(name);
    if (it == ids_.end() || !unknown_) return;
    // The lookup follows aliases, so after a removal the id takes the definition of the alias
    // target if there is one, and "unknown" otherwise.
    const NodeDef* d = node(name);
    id_defs_[it->second] = d ? d : unknown_.get();
}

NodeDef& Registry::register_node(NodeDef def) {
    if (!check_name(def.name, "node")) {
        *refused_ = std::move(def);
        return *refused_;
    }
    def.type = ItemType::Node;
    auto& stored = static_cast<NodeDef&>(store(std::make_shared<NodeDef>(std::move(def))));
    // A name that was given an id before it was registered keeps that id.
    id_of(stored.name);
    return stored;
}

ItemDef& Registry::register_craftitem(ItemDef def) {
    if (!check_name(def.name, "craft item", true)) {
        *refused_ = NodeDef();
        // Assigns just the item part; the node part was reset first so nothing from an earlier
        // refusal shows through.
        static_cast<ItemDef&>(*refused_) = std::move(def);
        return *refused_;
    }
    def.type = ItemType::Craft;
    return store(std::make_shared<ItemDef>(std::move(def)));
}

ItemDef& Registry::register_tool(ItemDef def) {
    if (!check_name(def.name, "tool", true)) {
        *refused_ = NodeDef();
        static_cast<ItemDef&>(*refused_) = std::move(def);
        return *refused_;
    }
    def.type = ItemType::Tool;
    // A tool still carrying the default stack limit gets 1; any other limit is kept.
    if (def.stack_max == ItemDef().stack_max) def.stack_max = 1;
    return store(std::make_shared<ItemDef>(std::move(def)));
}

void Registry::register_alias(const std::string& alias, const std::string& target) {
    if (items_.count(alias)) return;  // a registered name is never hidden by an alias
    if (aliases_.count(alias)) return;
    register_alias_force(alias, target);
}

// Replaces an earlier alias of the same name. The target need not be registered yet, and while an
// item is registered under the alias name, lookups find that item instead.
void Registry::register_alias_force(const std::string& alias, const std::string& target) {
    if (alias.empty() || alias == target || builtin(alias)) {
        warn("Refused alias \"" + alias + "\" -> \"" + target + "\"");
        return;
    }
    aliases_[alias] = target;
    ++revision_;
}

bool Registry::override_item(const std::string& name, const std::function<void(ItemDef&)>& edit) {
    auto it = items_.find(resolve(name));
    if (it == items_.end()) return false;
    // The edit works on the stored object itself, so pointers already handed out stay valid and
    // see the change.
    ItemDef& d = *it->second;
    // The kind and the name are what the definition is stored as; an edit cannot change them.
    ItemType type = d.type;
    std::string keep = d.name;
    edit(d);
    d.type = type;
    d.name = keep;
    refresh_id(keep);
    return true;
}

bool Registry::override_node(const std::string& name, const std::function<void(NodeDef&)>& edit) {
    auto it = items_.find(resolve(name));
    if (it == items_.end() || it->second->type != ItemType::Node) return false;
    auto& d = static_cast<NodeDef&>(*it->second);
    std::string keep = d.name;
    edit(d);
    d.type = ItemType::Node;
    d.name = keep;
    refresh_id(keep);
    return true;
}

bool Registry::unregister_item(const std::string& name) {
    if (builtin(name)) return false;
    // Looked up without following aliases: an alias passed here removes nothing.
    auto it = items_.find(name);
    if (it == items_.end()) return false;
    // Definitions stay alive for callers still holding them this step; the map sees "unknown".
    items_.erase(it);
    refresh_id(name);
    return true;
}

std::string Registry::resolve(std::string_view name) const {
    std::string cur(name);
    // With a -> b and b -> c, where just c is registered, "a" yields "c". A name with neither a
    // definition nor an alias comes back unchanged.
    for (int i = 0; i < kMaxAliasDepth; ++i) {
        if (items_.find(cur) != items_.end()) return cur;
        auto a = aliases_.find(cur);
        if (a == aliases_.end()) return cur;
        cur = a->second;
    }
    return cur;  // an alias loop: the last name reached, which is not registered
}

bool Registry::is_alias(std::string_view name) const {
    return items_.find(name) == items_.end() && aliases_.count(std::string(name)) != 0;
}

const ItemDef* Registry::item(std::string_view name) const {
    auto it = items_.find(name);
    if (it == items_.end()) {
        // A direct hit needs no string copy; resolve, which makes one, runs just on a miss with
        // aliases present.
        if (aliases_.empty()) return nullptr;
        it = items_.find(resolve(name));
        if (it == items_.end()) return nullptr;
    }
    return it->second.get();
}

const NodeDef* Registry::node(std::string_view name) const {
    const ItemDef* d = item(name);
    return d && d->type == ItemType::Node ? static_cast<const NodeDef*>(d) : nullptr;
}

const NodeDef& Registry::node_or_unknown(std::string_view name) const {
    const NodeDef* d = node(name);
    return d ? *d : *unknown_;
}

int Registry::item_group(std::string_view name, const std::string& group) const {
    const ItemDef* d = item(name);
    return d ? d->group(group) : 0;
}

std::vector<const ItemDef*> Registry::items() const {
    std::vector<const ItemDef*> out;
    out.reserve(items_.size());
    for (auto& [n, d] : items_) out.push_back(d.get());
    return out;
}

std::vector<const NodeDef*> Registry::nodes() const {
    std::vector<const NodeDef*> out;
    for (auto& [n, d] : items_)
        if (d->type == ItemType::Node) out.push_back(static_cast<const NodeDef*>(d.get()));
    return out;
}

// Gives an id on first use, even to a name that is not registered; such an id reads as "unknown"
// until a node of that name is stored.
content_t Registry::id_of(std::string_view name) {
    std::string r = resolve(name);
    auto it = ids_.find(r);
    if (it != ids_.end()) return it->second;
    if (id_names_.size() >= kMaxContent) {
        warn("No content id left for node \"" + r + "\"; it is stored as \"unknown\"");
        return CONTENT_UNKNOWN;
    }
    auto id = content_t(id_names_.size());
    // The id is the index into both id_names_ and id_defs_, so the three containers must grow
    // together.
    ids_.emplace(r, id);
    id_names_.push_back(r);
    const NodeDef* d = node(r);
    id_defs_.push_back(d ? d : unknown_.get());
    ++revision_;
    return id;
}

std::optional<content_t> Registry::find_id(std::string_view name) const {
    auto it = ids_.find(resolve(name));
    if (it == ids_.end()) return std::nullopt;
    return it->second;
}

const std::string& Registry::name_of(content_t id) const {
    return id < id_names_.size() ? id_names_[id] : id_names_[CONTENT_UNKNOWN];
}

}  // namespace engine
