/*
 * Keeps named lists of item stacks and moves items in and out of them. Callers count slots from 1
 * while the vectors count from 0, so slot access shifts the index by one. Methods that alter a
 * list end by calling changed(), and the item methods skip it when nothing moved. Adding and the
 * room check share add_to, so both follow the same filling rules. Saving goes through a table of
 * lists, and every way of loading ends in read(), which replaces the lists only once the whole
 * text has been worked through.
 */
#include "engine/inventory.hpp"

#include <algorithm>
#include <cmath>

#include "engine/value.hpp"

namespace engine {

namespace {

// A stack with a name but no items is stored as a plain empty one, so no stale name, wear or
// metadata stays in the slot.
ItemStack normalized(const ItemStack& s) { return s.empty() ? ItemStack() : s; }

// Adds into matching stacks first, then empty slots. Returns the leftover.
ItemStack add_to(std::vector<ItemStack>& stacks, ItemStack stack, const Registry* reg) {
    // Two passes keep items together: with slots {empty, dirt 90} and a limit of 99, adding dirt
    // 20 first puts 9 into the second slot, then the other 11 into the first.
    for (auto& slot : stacks) {
        if (stack.empty()) break;
        // The check for an empty slot matters here: add() would fill one at once, before later
        // matching stacks were topped up.
        if (!slot.empty() && slot.stacks_with(stack)) stack = slot.add(stack, reg);
    }
    for (auto& slot : stacks) {
        if (stack.empty()) break;
        if (slot.empty()) stack = slot.add(stack, reg);
    }
    return stack;
}

// Refuses fractions such as 2.5 instead of rounding them. NaN is refused too, as it never equals
// its own floor.
std::optional<int> whole_in(const Value& v, int lo, int hi) {
    auto n = v.number();
    if (!n || *n != std::floor(*n)) return std::nullopt;
    return to_int(*n, lo, hi);
}

}  // namespace

// A list that does not exist counts as empty, just like one whose slots are all empty.
bool Inventory::is_empty(const std::string& list) const {
    auto it = lists_.find(list);
    if (it == lists_.end()) return true;
    return std::all_of(it->second.stacks.begin(), it->second.stacks.end(),
                       [](const ItemStack& s) { return s.empty(); });
}

int Inventory::get_size(const std::string& list) const {
    auto it = lists_.find(list);
    return it == lists_.end() ? 0 : int(it->second.stacks.size());
}

// Creates the list when it is missing. Size 0 deletes it, width included, and succeeds even if
// there was nothing to delete.
bool Inventory::set_size(const std::string& list, int size) {
    if (list.empty() || size < 0 || size > kMaxListSize) return false;
    if (size == 0) {
        if (lists_.erase(list)) changed();
        return true;
    }
    // Shrinking drops the stacks past the new end; growing appends empty slots. The width stays as
    // it was.
    lists_[list].stacks.resize(size_t(size));
    changed();
    return true;
}

int Inventory::get_width(const std::string& list) const {
    auto it = lists_.find(list);
    return it == lists_.end() ? 0 : it->second.width;
}

bool Inventory::set_width(const std::string& list, int width) {
    auto it = lists_.find(list);
    if (it == lists_.end() || width < 0) return false;
    it->second.width = width;
    changed();
    return true;
}

// Hands out a copy, so edits to it reach the list only through set_stack(). A bad list or index
// looks the same as an empty slot.
ItemStack Inventory::get_stack(const std::string& list, int index) const {
    auto it = lists_.find(list);
    if (it == lists_.end() || index < 1 || index > int(it->second.stacks.size())) return ItemStack();
    return it->second.stacks[size_t(index - 1)];
}

bool Inventory::set_stack(const std::string& list, int index, const ItemStack& stack) {
    auto it = lists_.find(list);
    if (it == lists_.end() || index < 1 || index > int(it->second.stacks.size())) return false;
    it->second.stacks[size_t(index - 1)] = normalized(stack);
    changed();
    return true;
}

std::vector<ItemStack> Inventory::get_list(const std::string& list) const {
    auto it = lists_.find(list);
    return it == lists_.end() ? std::vector<ItemStack>() : it->second.stacks;
}

// Replaces contents and size together but keeps the width of an existing list. An empty vector
// deletes the list, and stacks past kMaxListSize are dropped without notice.
void Inventory::set_list(const std::string& list, const std::vector<ItemStack>& stacks) {
    if (list.empty()) return;
    if (stacks.empty()) {
        if (lists_.erase(list)) changed();
        return;
    }
    auto& l = lists_[list];
    size_t n = std::min(stacks.size(), size_t(kMaxListSize));
    l.stacks.clear();
    l.stacks.reserve(n);
    for (size_t i = 0; i < n; ++i) l.stacks.push_back(normalized(stacks[i]));
    changed();
}

// Empties the slots but keeps the list with its size and width, unlike set_size() with 0.
void Inventory::clear_list(const std::string& list) {
    auto it = lists_.find(list);
    if (it == lists_.end()) return;
    for (auto& s : it->second.stacks) s.clear();
    changed();
}

std::vector<std::string> Inventory::list_names() const {
    std::vector<std::string> names;
    names.reserve(lists_.size());
    for (const auto& [name, l] : lists_) names.push_back(name);
    return names;
}

// Returns what did not fit. For a missing list that is the whole stack, so the caller still holds
// the items.
ItemStack Inventory::add_item(const std::string& list, const ItemStack& stack) {
    if (stack.empty()) return ItemStack();
    auto it = lists_.find(list);
    if (it == lists_.end()) return stack;
    ItemStack left = add_to(it->second.stacks, stack, reg_);
    if (left != stack) changed();
    return left;
}

// Tries the add on a copy of the slots. Only a complete fit counts: room for 11 of 20 gives false.
bool Inventory::room_for_item(const std::string& list, const ItemStack& stack) const {
    if (stack.empty()) return true;
    auto it = lists_.find(list);
    if (it == lists_.end()) return false;
    std::vector<ItemStack> copy = it->second.stacks;
    return add_to(copy, stack, reg_).empty();
}

// Sums matching stacks over all slots, so dirt 60 and dirt 50 together satisfy a request for 100.
// Without match_meta only the name has to agree.
bool Inventory::contains_item(const std::string& list, const ItemStack& stack, bool match_meta) const {
    if (stack.empty()) return true;
    auto it = lists_.find(list);
    if (it == lists_.end()) return false;
    // Wider than int, so adding up many large counts cannot overflow.
    long long found = 0;
    for (const auto& s : it->second.stacks) {
        if (s.empty() || s.name != stack.name) continue;
        if (match_meta && !s.stacks_with(stack)) continue;
        found += s.count;
        if (found >= stack.count) return true;
    }
    return false;
}

// Takes from the last slot backwards: removing 5 from {3, 4} empties the second slot and leaves 2
// in the first. The result can hold fewer than asked, so callers must check its count.
ItemStack Inventory::remove_item(const std::string& list, const ItemStack& stack) {
    if (stack.empty()) return ItemStack();
    auto it = lists_.find(list);
    if (it == lists_.end()) return ItemStack();
    // Asking with wear or metadata limits the removal to stacks that match them; a plain request
    // takes any stack of that name.
    bool exact = stack.wear != 0 || !stack.meta.empty();
    int need = stack.count;
    ItemStack removed;
    auto& stacks = it->second.stacks;
    // The index is tested before it is decremented, which lets an unsigned counter reach slot 0
    // and stop there.
    for (size_t i = stacks.size(); i-- > 0 && need > 0;) {
        ItemStack& s = stacks[i];
        if (s.empty() || s.name != stack.name) continue;
        if (exact && !s.stacks_with(stack)) continue;
        ItemStack got = s.take(need);
        need -= got.count;
        // The merged result keeps the wear and metadata of the first stack taken; later ones add
        // only their count.
        if (removed.empty()) removed = got;
        else removed.count += got.count;
    }
    if (!removed.empty()) changed();
    return removed;
}

std::string Inventory::serialize() const {
    auto top = Table::make();
    for (const auto& [name, l] : lists_) {
        auto lt = Table::make();
        // Written even when every slot is empty, since empty slots are left out of the items and
        // read() rejects a list without a size.
        lt->set("size", int(l.stacks.size()));
        if (l.width != 0) lt->set("width", l.width);
        auto items = Table::make();
        for (size_t i = 0; i < l.stacks.size(); ++i)
            if (!l.stacks[i].empty()) items->set(double(i + 1), l.stacks[i].to_string());
        if (!items->empty()) lt->set("items", items);
        top->set(name, lt);
    }
    return engine::serialize(Value(top));
}

bool Inventory::deserialize(std::string_view text) { return deserialize(text, nullptr); }

bool Inventory::deserialize(std::string_view text, std::string* error) { return read(text, false, error); }

// Returns true even when parts were dropped, so damage has to be looked at to learn of a loss. It
// fails only if the text yields no table at all.
bool Inventory::salvage(std::string_view text, std::string* damage) { return read(text, true, damage); }

// Fills a local map and assigns it at the end, so refused text leaves the current lists untouched.
bool Inventory::read(std::string_view text, bool salvage, std::string* problem) {
    if (problem) problem->clear();
    // Strict: the first problem refuses the text. Salvaging: it is noted and the part left out.
    auto damaged = [&](const std::string& why) {
        if (problem && problem->empty()) *problem = why;
        return salvage;
    };
    std::string perr;
    auto v = engine::deserialize(text, &perr);
    const Table* top = v ? v->table() : nullptr;
    if (!top) {
        // The answer is ignored on purpose: without a table there is nothing to salvage, so both
        // modes fail.
        damaged(v ? "not a table of lists" : perr);
        return false;
    }
    std::map<std::string, List> lists;
    for (const auto& [k, lv] : *top) {
        const std::string* name = k.string();
        if (!name || name->empty()) {
            if (!damaged("a list without a name")) return false;
            continue;
        }
        const Table* lt = lv.table();
        if (!lt) {
            if (!damaged("list \"" + *name + "\" is not a table")) return false;
            continue;
        }
        // The bounds are checked before the resize below, so the text cannot ask for an oversized
        // list.
        auto size = whole_in(lt->get("size"), 1, kMaxListSize);
        if (!size) {
            if (!damaged("list \"" + *name + "\" has no valid size")) return false;
            continue;
        }
        List l;
        if (Value w = lt->get("width"); !w.is_nil()) {
            auto width = whole_in(w, 0, kMaxListSize);
            // When salvaging, a bad width becomes 0 and the list itself is kept.
            if (!width && !damaged("list \"" + *name + "\" has a bad width")) return false;
            l.width = width.value_or(0);
        }
        l.stacks.resize(size_t(*size));
        if (Value iv = lt->get("items"); !iv.is_nil()) {
            const Table* items = iv.table();
            if (!items && !damaged("list \"" + *name + "\": items is not a table")) return false;
            // Stands in for an unreadable items table, so the loop runs zero times and the list
            // keeps its empty slots.
            const Table none;
            for (const auto& [ik, is] : items ? *items : none) {
                auto slot = whole_in(ik, 1, *size);
                if (!slot) {
                    if (!damaged("list \"" + *name + "\": slot out of the list")) return false;
                    continue;
                }
                const std::string* itext = is.string();
                auto st = itext ? ItemStack::parse(*itext) : std::nullopt;
                if (!st) {
                    if (!damaged("list \"" + *name + "\": bad item text in slot " + std::to_string(*slot)))
                        return false;
                    continue;
                }
                // Valid text can still describe an empty stack, for instance with count 0, hence
                // the normalizing.
                l.stacks[size_t(*slot - 1)] = normalized(*st);
            }
        }
        lists[*name] = std::move(l);
    }
    lists_ = std::move(lists);
    changed();
    return true;
}

}  // namespace engine
