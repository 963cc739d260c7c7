#pragma once
// Item stacks: a name, a count, a wear (0..65535, a tool breaks at 65536) and item metadata.
// Item text form: "name [count [wear [metadata]]]", the metadata as a double-quoted text (\" and
// \\ escaped) holding ItemMeta::serialize(). Count is written when not 1 (or when more follows),
// wear when not 0 (or when metadata follows). Count and wear are decimal whole numbers within
// 0..kMaxCount and 0..kMaxWear; a count of 0 is the empty stack. Unknown names are kept.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Registry;

// Per-stack key-value texts (a written book's text, a key's secret). The key "" holds a legacy
// single metadata text: an item text whose metadata is not in the field form keeps it there.
class ItemMeta {
public:
    std::string get_string(const std::string& key) const;
    void set_string(const std::string& key, const std::string& value);  // "" removes
    int get_int(const std::string& key) const;  // 0 when absent, not a number or beyond int's range
    void set_int(const std::string& key, int value);
    double get_float(const std::string& key) const;
    void set_float(const std::string& key, double value);
    bool contains(const std::string& key) const { return fields_.count(key) != 0; }
    bool empty() const { return fields_.empty(); }
    const std::map<std::string, std::string>& fields() const { return fields_; }
    void clear() { fields_.clear(); }
    // Fields as key=value, separated by ";"; "\\", "=" and ";" are escaped with a backslash and
    // control bytes as \xHH, so the text is one printable line that keeps any bytes. "" when empty.
    std::string serialize() const;
    // Nothing when the text is not in that form (a bare or unknown escape, a field without "=").
    static std::optional<ItemMeta> deserialize(std::string_view text);
    bool operator==(const ItemMeta& o) const = default;

private:
    std::map<std::string, std::string> fields_;
};

constexpr int kMaxWear = 65535;
constexpr int kMaxCount = 65535;  // largest count an item text may carry
// Wear added by one use of a tool good for `uses` uses: 65536 / uses, whole-number division (0 or
// fewer uses: no wear). The tool breaks on its uses-th use when uses divides 65536, one use later
// otherwise (20 uses: 3276 each, broken by the 21st).
int wear_per_use(int uses);

struct ItemStack {
    std::string name;
    int count = 0;
    int wear = 0;
    ItemMeta meta;

    ItemStack() = default;
    // Parses an item text; an unparsable text gives the empty stack.
    ItemStack(std::string_view itemstring);  // NOLINT: item texts convert as in the game's scripts
    ItemStack(const char* itemstring) : ItemStack(std::string_view(itemstring)) {}
    ItemStack(const std::string& itemstring) : ItemStack(std::string_view(itemstring)) {}
    // An empty name or a count of 0 or less gives the empty stack; wear is clamped to 0..kMaxWear.
    ItemStack(std::string name_, int count_, int wear_ = 0);

    // Nothing when the text is not an item text ("" parses to the empty stack). Metadata given
    // bare (the rest of the text, unquoted), or quoted but not in the field form, is kept whole as
    // the legacy text (key "").
    static std::optional<ItemStack> parse(std::string_view itemstring);
    std::string to_string() const;  // "" for empty; count, wear and metadata only as needed

    bool empty() const { return name.empty() || count <= 0; }
    void clear() { *this = ItemStack(); }
    bool operator==(const ItemStack& o) const = default;

    // Stack maximum from the definition (99 for unknown items, 1 for tools by default; never
    // below 1). The overloads taking a pointer use 99 for every item when there is no registry.
    int stack_max(const Registry& reg) const;
    int stack_max(const Registry* reg) const;
    int free_space(const Registry& reg) const;  // room left on this stack (stack_max for empty)
    bool is_known(const Registry& reg) const;   // the empty stack counts as known
    // Takes up to n items off this stack and returns them.
    ItemStack take(int n = 1);
    // What take(n) would return, without changing this stack.
    ItemStack peek(int n = 1) const;
    // Adds as much of `item` as fits (same name, wear and metadata, or into an empty stack);
    // returns what did not fit.
    ItemStack add(const ItemStack& item, const Registry& reg);
    ItemStack add(const ItemStack& item, const Registry* reg);
    bool item_fits(const ItemStack& item, const Registry& reg) const;
    // Adds wear; a tool whose wear passes kMaxWear breaks (the stack becomes empty). True if it broke.
    // Negative amounts repair down to 0. The empty stack takes no wear.
    bool add_wear(int amount);
    // A fractional amount (65535 / 10) is rounded to the nearest whole number, halves up, as every
    // rounding in the engine; so a tool worn by 65535 / n per use breaks on its n-th use.
    bool add_wear(double amount);
    // Same item kind: name, wear and metadata equal (count ignored).
    bool stacks_with(const ItemStack& o) const { return name == o.name && wear == o.wear && meta == o.meta; }
};

}  // namespace engine
