/*
 * Turns item text into stacks and back, and does the arithmetic of merging, splitting and wearing
 * them. The text is a name, then optional count, wear and metadata, read by parse() and written by
 * to_string(). Metadata has its own key=value encoding, which is nested inside the quotes of the
 * item text, so it is escaped twice. Merging goes through add(), which returns the leftover, and
 * splitting through take() and peek(). Stack limits come from the registry and are applied when
 * merging, not when a stack is parsed or constructed.
 */
#include "engine/item.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/registry.hpp"
#include "engine/value.hpp"

namespace engine {

namespace {

// The limit when no registry is given or the item is not registered.
constexpr int kDefaultStackMax = 99;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts the word off the front of s and returns a view into the same text, so that text must
// outlive the result. Empty when only blanks remain.
std::string_view next_word(std::string_view& s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    size_t n = 0;
    while (n < s.size() && !is_blank(s[n])) ++n;
    std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    return w;
}

// Decimal digits only, at most `max`.
std::optional<int> whole_number(std::string_view w, int max) {
    // Ten digits at most keep v far below the long long limit, so the range check can wait until
    // after the loop. Leading zeros count towards the ten.
    if (w.empty() || w.size() > 10) return std::nullopt;
    long long v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > max) return std::nullopt;
    return int(v);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void escape_meta(std::string& out, const std::string& s) {
    // Read as unsigned, so bytes of 0x80 and up, as in UTF-8 text, are not negative and do not
    // pass for control characters.
    for (unsigned char c : s) {
        if (c == '\\' || c == '=' || c == ';') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(c));
            out += buf;
        } else {
            out += char(c);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ItemMeta

std::string ItemMeta::get_string(const std::string& key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? std::string() : it->second;
}

// An empty value removes the key, so a field holding empty text is never stored.
void ItemMeta::set_string(const std::string& key, const std::string& value) {
    if (value.empty()) fields_.erase(key);
    else fields_[key] = value;
}

// Gives 0 for a missing key, for text that is not a number and for a number that does not convert
// to int.
int ItemMeta::get_int(const std::string& key) const {
    auto it = fields_.find(key);
    if (it == fields_.end()) return 0;
    auto n = parse_number(it->second);
    return n ? to_int(*n).value_or(0) : 0;
}

// Zero is stored as the text 0 and so keeps its key, while an empty string would remove it.
void ItemMeta::set_int(const std::string& key, int value) { set_string(key, std::to_string(value)); }

double ItemMeta::get_float(const std::string& key) const {
    auto it = fields_.find(key);
    if (it == fields_.end()) return 0;
    return parse_number(it->second).value_or(0);
}

void ItemMeta::set_float(const std::string& key, double value) { set_string(key, format_number_exact(value)); }

// Escaping keeps the separators unambiguous: field a with value 1;2 and field b with value x
// become a=1\;2;b=x.
std::string ItemMeta::serialize() const {
    std::string out;
    bool first = true;
    for (const auto& [k, v] : fields_) {
        if (!first) out += ';';
        first = false;
        escape_meta(out, k);
        out += '=';
        escape_meta(out, v);
    }
    return out;
}

// Undoes serialize(). One malformed field rejects the whole text; no partial result is returned.
std::optional<ItemMeta> ItemMeta::deserialize(std::string_view text) {
    ItemMeta meta;
    size_t i = 0;
    while (i < text.size()) {
        std::string key, value;
        // Points at whichever half is being read; the first bare = moves it from key to value.
        std::string* part = &key;
        bool has_eq = false;
        for (; i < text.size(); ++i) {
            unsigned char c = text[i];
            if (c == ';') break;
            if (c == '=') {
                if (has_eq) return std::nullopt;  // a bare "=" inside a value
                has_eq = true;
                part = &value;
                continue;
            }
            // Control characters are accepted only in the \x form that escape_meta() writes.
            if (c < 0x20 || c == 0x7f) return std::nullopt;
            if (c != '\\') {
                *part += char(c);
                continue;
            }
            if (++i >= text.size()) return std::nullopt;
            char e = text[i];
            if (e == '\\' || e == '=' || e == ';') {
                *part += e;
            } else if (e == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                       hex_digit(text[i + 2]) >= 0) {
                *part += char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
                // Steps onto the second hex digit; the loop's own increment then moves past it.
                i += 2;
            } else {
                return std::nullopt;
            }
        }
        if (i < text.size()) ++i;  // ';'
        if (!has_eq) {
            if (key.empty()) continue;  // an empty field between separators
            return std::nullopt;
        }
        // For a repeated key the last one wins, and a later empty value removes the field again.
        meta.set_string(key, value);
    }
    return meta;
}

// ---------------------------------------------------------------------------------------------
// ItemStack

int wear_per_use(int uses) { return uses <= 0 ? 0 : (kMaxWear + 1) / uses; }

// Unreadable text gives an empty stack, the same as blank text. Use parse() where the two must be
// told apart.
ItemStack::ItemStack(std::string_view itemstring) {
    if (auto s = parse(itemstring)) *this = std::move(*s);
}

// No name or a count of 0 or less gives an empty stack. Wear is clamped into range, but the count
// is taken as it is, even above the stack limit.
ItemStack::ItemStack(std::string name_, int count_, int wear_) {
    if (name_.empty() || count_ <= 0) return;
    name = std::move(name_);
    count = count_;
    wear = std::clamp(wear_, 0, kMaxWear);
}

// Blank text is a valid empty stack, while nullopt means malformed text. The name is not looked
// up, so unregistered items parse too.
std::optional<ItemStack> ItemStack::parse(std::string_view text) {
    std::string_view rest = trim(text);
    ItemStack st;
    if (rest.empty()) return st;
    st.name = std::string(next_word(rest));
    st.count = 1;
    rest = trim(rest);
    if (!rest.empty()) {
        auto c = whole_number(next_word(rest), kMaxCount);
        if (!c) return std::nullopt;
        st.count = *c;
        rest = trim(rest);
    }
    if (!rest.empty()) {
        auto w = whole_number(next_word(rest), kMaxWear);
        if (!w) return std::nullopt;
        st.wear = *w;
        rest = trim(rest);
    }
    if (!rest.empty()) {
        std::string metatext;
        bool quoted = rest.front() == '"';
        if (quoted) {
            size_t i = 1;
            bool closed = false;
            for (; i < rest.size(); ++i) {
                char c = rest[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    // Only a quote or a backslash may be escaped at this level. Other escapes
                    // belong to the metadata and arrive with their backslash doubled.
                    if (i + 1 >= rest.size() || (rest[i + 1] != '"' && rest[i + 1] != '\\')) return std::nullopt;
                    c = rest[++i];
                }
                metatext += c;
            }
            // Requires the closing quote and nothing but blanks after it.
            if (!closed || !trim(rest.substr(i)).empty()) return std::nullopt;
        } else {
            metatext = std::string(rest);
        }
        // Metadata that is unquoted, or quoted but not in key=value form, is kept whole as a
        // single field instead of failing the parse.
        auto fields = quoted ? ItemMeta::deserialize(metatext) : std::nullopt;
        if (fields) st.meta = std::move(*fields);
        else st.meta.set_string("", metatext);
    }
    // Checked last, so a count of 0 followed by a malformed wear is still an error and not an
    // empty stack.
    if (st.count == 0) return ItemStack();
    return st;
}

// Writes the shortest text that parse() reads back. Fields go by position, so a later one forces
// those before it: dirt with count 1 is just dirt, with wear 300 it is dirt 1 300, and with
// metadata the wear is written even when 0.
std::string ItemStack::to_string() const {
    if (empty()) return "";
    std::string out = name;
    bool with_meta = !meta.empty();
    bool with_wear = wear != 0 || with_meta;
    if (count != 1 || with_wear) out += " " + std::to_string(count);
    if (with_wear) out += " " + std::to_string(wear);
    if (with_meta) {
        out += " \"";
        for (char c : meta.serialize()) {
            // The second escaping layer: a value x;y is x\;y after serialize() and x\\;y inside
            // the quotes.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

int ItemStack::stack_max(const Registry* reg) const {
    if (!reg) return kDefaultStackMax;
    const ItemDef* def = reg->item(name);
    // A registered limit below 1 is treated as 1, so every item can fill a slot with at least one.
    return def ? std::max(1, def->stack_max) : kDefaultStackMax;
}

int ItemStack::stack_max(const Registry& reg) const { return stack_max(&reg); }

int ItemStack::free_space(const Registry& reg) const {
    if (empty()) return stack_max(reg);
    // A stack may already be over its limit, for example 150 of 99, and then has no room instead
    // of a negative amount.
    return std::max(0, stack_max(reg) - count);
}

bool ItemStack::is_known(const Registry& reg) const { return empty() || reg.item(name) != nullptr; }

// Returns at most n, or fewer if the stack is smaller. Taking the last item clears the stack, so
// its name, wear and metadata do not linger.
ItemStack ItemStack::take(int n) {
    ItemStack out = peek(n);
    if (out.empty()) return out;
    count -= out.count;
    if (count <= 0) clear();
    return out;
}

ItemStack ItemStack::peek(int n) const {
    if (n <= 0 || empty()) return ItemStack();
    ItemStack out = *this;
    out.count = std::min(n, count);
    return out;
}

// Moves what fits into this stack and returns the rest; item itself is not modified. With 90 here,
// 20 coming and a limit of 99, 9 move and 11 come back. A stack that does not match comes back
// whole.
ItemStack ItemStack::add(const ItemStack& item, const Registry* reg) {
    if (item.empty()) return ItemStack();
    int room;
    if (empty()) {
        // An empty stack has no item of its own, so the limit is that of the incoming one.
        room = item.stack_max(reg);
    } else {
        if (!stacks_with(item)) return item;
        room = std::max(0, stack_max(reg) - count);
    }
    int n = std::min(room, item.count);
    if (n <= 0) return item;
    if (empty()) {
        *this = item;
        // The copy brought the full incoming count along; it is cut down to what fits.
        count = n;
    } else {
        count += n;
    }
    ItemStack left = item;
    left.count -= n;
    if (left.count <= 0) left.clear();
    return left;
}

ItemStack ItemStack::add(const ItemStack& item, const Registry& reg) { return add(item, &reg); }

bool ItemStack::item_fits(const ItemStack& item, const Registry& reg) const {
    ItemStack copy = *this;
    return copy.add(item, reg).empty();
}

// Returns true when the wear passes kMaxWear, which destroys the whole stack and not just one item
// of it. Exactly kMaxWear still survives. Negative amounts repair, down to 0.
bool ItemStack::add_wear(int amount) {
    if (empty()) return false;
    // Summed in long long, as a large amount could overflow int.
    long long w = (long long)wear + amount;
    if (w > kMaxWear) {
        clear();
        return true;
    }
    wear = int(std::max(0LL, w));
    return false;
}

bool ItemStack::add_wear(double amount) {
    if (std::isnan(amount)) return false;
    // Rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
    double r = std::floor(amount + 0.5);
    // Anything beyond a full wear either way acts as a full wear.
    r = std::clamp(r, -double(kMaxWear + 1), double(kMaxWear + 1));
    // The clamp above keeps this conversion within int even for infinite amounts.
    return add_wear(int(r));
}

}  // namespace engine
