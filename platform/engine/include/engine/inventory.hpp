#pragma once
// Inventories: named lists of item stacks. Slot indexes are 1-based, as in the game's scripts.
// Stack maxima come from the registry given; without one every item stacks to 99.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/item.hpp"

namespace engine {

class Registry;

class Inventory {
public:
    static constexpr int kMaxListSize = 65536;  // slots in one list

    explicit Inventory(const Registry* reg = nullptr) : reg_(reg) {}

    bool is_empty(const std::string& list) const;  // true also for a missing list
    bool has_list(const std::string& list) const { return lists_.count(list) != 0; }
    int get_size(const std::string& list) const;   // 0 for a missing list
    // Creates the list if missing; shrinking drops the stacks past the end. Size 0 removes the list.
    // False for a negative size or one above kMaxListSize, or an empty list name.
    bool set_size(const std::string& list, int size);
    int get_width(const std::string& list) const;
    bool set_width(const std::string& list, int width);  // false for a missing list or width < 0
    ItemStack get_stack(const std::string& list, int index) const;  // empty out of range
    bool set_stack(const std::string& list, int index, const ItemStack& stack);
    std::vector<ItemStack> get_list(const std::string& list) const;
    // Replaces the stacks; the list takes the given size (none: the list is removed; stacks past
    // kMaxListSize are dropped).
    void set_list(const std::string& list, const std::vector<ItemStack>& stacks);
    void clear_list(const std::string& list);  // keeps the size, empties every slot
    std::vector<std::string> list_names() const;
    void clear() { lists_.clear(); changed(); }

    // Fills matching stacks first, then empty slots; returns the leftover.
    ItemStack add_item(const std::string& list, const ItemStack& stack);
    bool room_for_item(const std::string& list, const ItemStack& stack) const;
    // Count is summed over the list; with match_meta the wear and metadata must match as well.
    bool contains_item(const std::string& list, const ItemStack& stack, bool match_meta = false) const;
    // Removes up to stack.count items of that name (from the last slot backwards); returns what it
    // removed, with the wear and metadata of the first stack it took from. A stack given with wear
    // or metadata removes only stacks with exactly that wear and metadata.
    ItemStack remove_item(const std::string& list, const ItemStack& stack);

    const Registry* registry() const { return reg_; }
    void set_registry(const Registry* reg) { reg_ = reg; }

    // Called after every change (storage marks its owner dirty).
    std::function<void()> on_change;

    // A "return {...}" text: {[list] = {size = n, width = w, items = {[slot] = "item text"}}}.
    std::string serialize() const;
    // Replaces the content; false (content unchanged) when the text is damaged: not such a
    // table, a size out of range, a slot out of its list, an unparsable item text.
    bool deserialize(std::string_view text);
    bool deserialize(std::string_view text, std::string* error);
    // For a text deserialize refuses: takes every list with a valid size and in it every slot in
    // range holding a readable item text; the rest is left out and its first fault put in *damage
    // (empty when the text was whole). False (content unchanged) when it is no table at all. The
    // caller keeps the text itself aside: what was left out is only there.
    bool salvage(std::string_view text, std::string* damage);

    bool operator==(const Inventory& o) const { return lists_ == o.lists_; }

private:
    struct List {
        int width = 0;
        std::vector<ItemStack> stacks;
        bool operator==(const List& o) const = default;
    };
    bool read(std::string_view text, bool salvage, std::string* problem);
    void changed() {
        if (on_change) on_change();
    }
    const Registry* reg_ = nullptr;
    std::map<std::string, List> lists_;
};

}  // namespace engine
