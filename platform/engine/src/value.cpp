/*
 * Implements a dynamically typed value, an insertion-ordered table keyed by such values, and a
 * text form that writes them as Lua-style literals and reads them back. A table keeps its pairs in
 * one vector; once that grows large enough, a hash index of positions is laid over it, and the
 * code that adds or removes pairs has to keep the two in step. serialize walks a value recursively
 * through Writer, while deserialize checks the size and hands the text to Reader, a
 * recursive-descent parser with one cursor. Both sides number keyless table items by the same
 * rule, so keys survive the trip.
 */
#include "engine/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>

namespace engine {

namespace {

// Bounds the recursion of deep comparison. Two separate tables that each contain themselves never
// reach a differing leaf, so without this limit comparing them would not end; past it they count
// as unequal.
constexpr int kMaxCompareDepth = 1000;
constexpr size_t kMaxWriteDepth = 1000;
// Upper bound on nesting while reading, whatever max_depth the caller asks for. Each nested table
// costs stack frames in Reader::value and Reader::table.
constexpr size_t kHardMaxDepth = 512;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that passed is_hex. OR with 0x20 folds upper case to lower, so 'B' becomes
// 'b' and gives 1 + 10 = 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

bool is_reserved(std::string_view w) {
    // Cheap rejection before the search. The bounds come from the list below: lengths run from 2
    // ("do") to 8 ("function") and first letters from 'a' to 'w', so a new word outside them needs
    // this line changed as well.
    if (w.size() < 2 || w.size() > 8 || w[0] < 'a' || w[0] > 'w') return false;
    static constexpr std::string_view words[] = {
        "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
        "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

bool is_identifier(std::string_view s) {
    if (s.empty() || !is_name_start(s[0])) return false;
    for (char c : s)
        if (!is_name_char(c)) return false;
    return !is_reserved(s);
}

// Decimal numeral already checked against the grammar, without sign. Out-of-range values: too
// large gives nothing (or infinity when allowed), too small gives 0.
std::optional<double> decimal_value(std::string_view s, bool allow_overflow) {
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (ec == std::errc() && ptr == s.data() + s.size()) return d;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // Which way it is out of range: the decimal magnitude of the first significant digit.
    size_t i = 0;
    // mag is the power of ten just above the leading digit: "123" gives 3, "0.5" gives 0, "0.001"
    // gives -2. Adding the exponent tells the two failures apart: "1e400" ends at 401 and is too
    // large, "0.001e-400" at -402 and is too small.
    long long mag = 0;
    bool seen_digit = false;
    while (i < s.size() && is_digit(s[i])) {
        if (s[i] != '0' || seen_digit) {
            seen_digit = true;
            ++mag;
        }
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            if (!seen_digit) {
                if (s[i] != '0') seen_digit = true;
                else --mag;
            }
            ++i;
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        long long e = 0;
        while (i < s.size() && is_digit(s[i])) {
            // Stops accumulating once the exponent reaches a billion, so a very long run of digits
            // cannot overflow e. The sign of mag is all that matters by then.
            if (e < 1000000000) e = e * 10 + (s[i] - '0');
            ++i;
        }
        mag += neg ? -e : e;
    }
    if (mag > 0) {
        if (!allow_overflow) return std::nullopt;
        return std::numeric_limits<double>::infinity();
    }
    return 0.0;
}

// Length of a decimal numeral at the start of s (digits, fraction, exponent); 0 if none.
size_t decimal_length(std::string_view s) {
    size_t i = 0, digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    // The point may lead or trail: ".5" and "5." both count, but "." alone has no digits and gives
    // 0. For "12.5e3,7" the result is 6, stopping at the comma.
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t start = j;
        while (j < s.size() && is_digit(s[j])) ++j;
        if (j == start) return 0;  // "1e" is malformed
        i = j;
    }
    return i;
}

// Key identity as the index orders keys: by content, tables by address.
bool same_key(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Value::Type::Nil: return true;
    case Value::Type::Bool: return a.as_bool() == b.as_bool();
    case Value::Type::Number: return *a.number() == *b.number();
    case Value::Type::String: return *a.string() == *b.string();
    case Value::Type::Vec: return *a.as_vec() == *b.as_vec();
    case Value::Type::Table: return a.table() == b.table();
    }
    return false;
}

bool values_equal(const Value& a, const Value& b, int depth);

bool tables_equal(const Table* a, const Table* b, int depth) {
    if (a == b) return true;
    if (depth > kMaxCompareDepth) return false;
    if (a->size() != b->size()) return false;
    // Sizes are equal by now, so finding each key of a in b with an equal value is enough; the
    // order of the pairs does not count. Keys that are tables match by address, values that are
    // tables by content.
    for (const auto& [k, v] : *a) {
        if (!b->has(k)) return false;
        if (!values_equal(v, b->get(k), depth + 1)) return false;
    }
    return true;
}

bool values_equal(const Value& a, const Value& b, int depth) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Value::Type::Nil: return true;
    case Value::Type::Bool: return a.as_bool() == b.as_bool();
    case Value::Type::Number: return *a.number() == *b.number();
    case Value::Type::String: return *a.string() == *b.string();
    case Value::Type::Vec: return *a.as_vec() == *b.as_vec();
    case Value::Type::Table: return tables_equal(a.table(), b.table(), depth);
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value

bool Value::as_bool(bool fallback) const { return is_bool() ? std::get<bool>(v_) : fallback; }

// Text that reads as a number counts as one, so "0x10" gives 16. integer() below does not do this:
// it accepts real numbers and nothing else.
double Value::as_number(double fallback) const {
    if (is_number()) return std::get<double>(v_);
    if (is_string())
        if (auto n = parse_number(std::get<std::string>(v_))) return *n;
    return fallback;
}

std::optional<int> Value::integer() const {
    if (const double* d = std::get_if<double>(&v_)) return to_int(*d);
    return std::nullopt;
}

int Value::as_int(int fallback) const {
    // NaN stands for "no number here": as_number passes it through when the value is not numeric,
    // and the fallback applies if to_int answers with nothing. The same path serves numbers that
    // to_int refuses.
    return to_int(as_number(std::numeric_limits<double>::quiet_NaN())).value_or(fallback);
}

std::string Value::as_string(const std::string& fallback) const {
    if (is_string()) return std::get<std::string>(v_);
    if (is_number()) return format_number(std::get<double>(v_));
    return fallback;
}

std::optional<Vec3> Value::as_vec() const {
    if (is_vec()) return std::get<Vec3>(v_);
    // A vector is written as a table with x, y and z and comes back from the reader as a table, so
    // both shapes are accepted here. They are still different types to operator==, which calls
    // them unequal.
    if (const Table* t = table()) {
        auto x = t->get("x").number(), y = t->get("y").number(), z = t->get("z").number();
        if (x && y && z) return Vec3{*x, *y, *z};
    }
    return std::nullopt;
}



bool Value::operator==(const Value& o) const { return values_equal(*this, o, 0); }

// Orders first by type, then by content. Tables are ordered by address, so two tables that are
// equal under operator== can still have one sorting before the other; don't derive equality from
// this order.
bool Value::operator<(const Value& o) const {
    if (v_.index() != o.v_.index()) return v_.index() < o.v_.index();
    switch (type()) {
    case Type::Nil: return false;
    case Type::Bool: return std::get<bool>(v_) < std::get<bool>(o.v_);
    case Type::Number: {
        double a = std::get<double>(v_), b = std::get<double>(o.v_);
        // NaN sorts after every number so the order stays strict and weak.
        if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
        return a < b;
    }
    case Type::String: return std::get<std::string>(v_) < std::get<std::string>(o.v_);
    case Type::Vec: {
        const Vec3 &a = std::get<Vec3>(v_), &b = std::get<Vec3>(o.v_);
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }
    // std::less gives a total order over unrelated pointers, which the built-in < does not
    // promise.
    case Type::Table: return std::less<const Table*>()(std::get<TablePtr>(v_).get(), std::get<TablePtr>(o.v_).get());
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Table

size_t Table::find_pos(const Value& key) const {
    // slots_ is an open-addressed index that is empty while the table is small. A slot holds an
    // entry's position plus one, with 0 meaning free. Its size is a power of two, so the mask
    // replaces a modulo, and probing ends because free slots are always left.
    if (!slots_.empty()) {
        const size_t mask = slots_.size() - 1;
        for (size_t h = hash_key(key) & mask;; h = (h + 1) & mask) {
            const uint32_t s = slots_[h];
            if (s == 0) return npos;
            if (same_key(entries_[s - 1].first, key)) return s - 1;
        }
    }
    // Text keys are the common case: compare them without the general dispatch.
    if (const std::string* k = key.string()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (const std::string* e = entries_[i].first.string(); e && *e == *k) return i;
        return npos;
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (same_key(entries_[i].first, key)) return i;
    return npos;
}

size_t Table::hash_key(const Value& k) {
    // Mixing in the type keeps keys such as false and 0 from sharing a hash by default. Any change
    // here must still give equal hashes to keys that same_key calls equal.
    size_t h = size_t(k.type()) * 0x9E3779B97F4A7C15ull;
    switch (k.type()) {
    case Value::Type::Nil: break;
    case Value::Type::Bool: h ^= k.as_bool(); break;
    case Value::Type::Number: {
        double d = *k.number();
        h ^= std::hash<double>()(d == 0 ? 0.0 : d);  // 0 and -0 are one key
        break;
    }
    case Value::Type::String: h ^= std::hash<std::string>()(*k.string()); break;
    case Value::Type::Vec: {
        Vec3 p = *k.as_vec();
        // Each component is folded in and multiplied in turn, so the order matters and (1,2,3)
        // hashes differently from (3,2,1). Negative zero is normalised as for plain numbers.
        for (double d : {p.x, p.y, p.z}) h = (h ^ std::hash<double>()(d == 0 ? 0.0 : d)) * 0x100000001B3ull;
        break;
    }
    case Value::Type::Table: h ^= std::hash<const Table*>()(k.table()); break;
    }
    // Spread the low bits: the index masks them, and number hashes may be the number's bits.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
}

// Adds the entry at pos without looking for a duplicate. It needs a non-empty slots_ with at least
// one free slot, or the probing below would not end.
void Table::index_entry(size_t pos) {
    const size_t mask = slots_.size() - 1;
    size_t h = hash_key(entries_[pos].first) & mask;
    while (slots_[h] != 0) h = (h + 1) & mask;
    slots_[h] = uint32_t(pos + 1);
}

// Below kIndexFrom entries the index is dropped and lookups scan the vector. Otherwise capacity
// doubles from 32 until it is at least three times the entry count: 20 entries need 60 and get 64
// slots. Later additions then use the free space until more than half is taken, so the 33rd entry
// triggers a rebuild with 128.
void Table::rebuild_index() {
    slots_.clear();
    if (entries_.size() < kIndexFrom) return;
    size_t cap = 32;
    while (cap < entries_.size() * 3) cap *= 2;
    slots_.assign(cap, 0);
    for (size_t i = 0; i < entries_.size(); ++i) index_entry(i);
}

// A missing key gives nil. Since nil values are not stored, nil from here means the key is absent.
Value Table::get(const Value& key) const {
    size_t pos = find_pos(key);
    return pos == npos ? Value() : entries_[pos].second;
}

bool Table::has(const Value& key) const { return find_pos(key) != npos; }

template <class Key>
void Table::set_key(Key&& key, Value value) {
    // Nil and NaN keys are silently ignored. NaN is unequal to itself, so an entry under it could
    // never be found, replaced or removed.
    if (key.is_nil()) return;
    if (auto n = key.number(); n && std::isnan(*n)) return;
    size_t pos = find_pos(key);
    // Storing nil means removal. Erasing shifts all later entries down by one, which makes the
    // positions held in slots_ stale, so the index is rebuilt as a whole rather than patched.
    if (value.is_nil()) {
        if (pos == npos) return;
        entries_.erase(entries_.begin() + long(pos));
        if (!slots_.empty()) rebuild_index();
        return;
    }
    if (pos != npos) {
        // Replacing a value keeps the entry's place, so iteration order still reflects when the
        // key was first added and the index needs no update.
        entries_[pos].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::forward<Key>(key), std::move(value));
    // Entries may fill at most half the slots before the index is rebuilt larger. The same test
    // sits in appended() and the two should stay alike. The new entry must already be in entries_,
    // because index_entry reads its key from there.
    if (!slots_.empty() && entries_.size() * 2 <= slots_.size())
        index_entry(entries_.size() - 1);
    else if (entries_.size() >= kIndexFrom)
        rebuild_index();
}

// Skips the lookup that set() does, so the caller must know the key is not in the table yet. With
// a duplicate there would be two entries, and lookups would find the earlier one.
void Table::append_new(Value key, Value value) {
    if (value.is_nil()) return;
    entries_.emplace_back(std::move(key), std::move(value));
    appended();
}

// Finishes an entry that was just placed at the back of entries_: takes it out again if set()
// would have refused it, otherwise brings the index up to date. entries_ must not be empty.
void Table::appended() {
    const Entry& e = entries_.back();
    if (e.second.is_nil() || e.first.is_nil() || (e.first.is_number() && std::isnan(*e.first.number()))) {
        entries_.pop_back();
        return;
    }
    if (!slots_.empty() && entries_.size() * 2 <= slots_.size())
        index_entry(entries_.size() - 1);
    else if (entries_.size() >= kIndexFrom)
        rebuild_index();
}

void Table::set(const Value& key, Value value) { set_key(key, std::move(value)); }
void Table::set(Value&& key, Value value) { set_key(std::move(key), std::move(value)); }

// Counts 1, 2, 3 and so on up to the first gap: with keys 1, 2 and 4 the length is 2. Each call
// does one lookup per item, so calling push() in a loop gets slower as the table grows.
size_t Table::array_length() const {
    size_t n = 0;
    while (has(Value(double(n + 1)))) ++n;
    return n;
}

// Fills the first gap rather than going after the highest key: with keys 1, 2 and 4 the value goes
// to 3, and the length is then 4. Pushing nil changes nothing.
void Table::push(Value value) { set(Value(double(array_length() + 1)), std::move(value)); }

TablePtr Table::clone() const {
    // Maps each source table to its copy. A table reached twice is copied once, so sharing within
    // the structure is preserved in the clone.
    std::map<const Table*, TablePtr> done;
    std::function<TablePtr(const Table&)> copy = [&](const Table& src) -> TablePtr {
        auto out = Table::make();
        // Must happen before the entries are copied: a table that contains itself then finds its
        // unfinished copy here instead of recursing for ever.
        done[&src] = out;
        out->entries_.reserve(src.entries_.size());
        for (const auto& [k, v] : src.entries_) {
            // Just the values are copied deeply. A table used as a key stays the original table,
            // so code holding it can still look it up in the clone.
            if (const Table* sub = v.table()) {
                auto it = done.find(sub);
                out->entries_.emplace_back(k, Value(it != done.end() ? it->second : copy(*sub)));
            } else {
                out->entries_.emplace_back(k, v);
            }
        }
        // The entries were added directly, which is fine because the source keys are already
        // unique, but it leaves the index empty until this call.
        out->rebuild_index();
        return out;
    };
    return copy(*this);
}

// ---------------------------------------------------------------------------------------------
// Number texts

std::string format_number(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", d);
    return buf;
}

std::string format_number_exact(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision, to_chars picks the shortest text that reads back as the same double:
    // 0.1 gives "0.1", while 0.1 + 0.2 gives "0.30000000000000004".
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc()) {
        std::snprintf(buf, sizeof buf, "%.17g", d);
        return buf;
    }
    return std::string(buf, ptr);
}

// The text must be one numeral from end to end, apart from blanks around it and one sign: " -0x1F
// " gives -31, while "12abc", "- 5" and "inf" give nothing. Values too large for a double are
// refused too, unlike in Reader::number.
std::optional<double> parse_number(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        if (s.empty()) return std::nullopt;
        double v = 0;
        for (char c : s) {
            if (!is_hex(c)) return std::nullopt;
            v = v * 16 + hex_value(c);
        }
        if (std::isinf(v)) return std::nullopt;
        return neg ? -v : v;
    }
    // A malformed numeral such as "1e" has length 0 and fails here. A lone sign leaves s empty and
    // passes, as 0 equals 0, but decimal_value then finds no number in it and gives nothing.
    if (decimal_length(s) != s.size()) return std::nullopt;
    auto v = decimal_value(s, false);
    if (!v) return std::nullopt;
    return neg ? -*v : *v;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

class Writer {
public:
    std::string out;

    void value(const Value& v) {
        switch (v.type()) {
        case Value::Type::Nil: out += "nil"; break;
        case Value::Type::Bool: out += v.as_bool() ? "true" : "false"; break;
        case Value::Type::Number: number(*v.number()); break;
        case Value::Type::String: string(*v.string()); break;
        case Value::Type::Vec: {
            Vec3 p = *v.as_vec();
            out += "{x=";
            number(p.x);
            out += ",y=";
            number(p.y);
            out += ",z=";
            number(p.z);
            out += '}';
            break;
        }
        case Value::Type::Table: table(*v.table()); break;
        }
    }

private:
    // Works as a stack, so it catches a table that contains itself but not one that is merely used
    // twice; that one is written out in full each time.
    std::vector<const Table*> open_;  // tables being written, outermost first

    void number(double d) {
        // The text form has no literal for NaN, so it becomes nil. Infinity is written as a
        // numeral too large for a double, which Reader::number deliberately turns back into
        // infinity.
        if (std::isnan(d)) out += "nil";
        else if (std::isinf(d)) out += d > 0 ? "1e999" : "-1e999";
        else {
            char buf[32];
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
            if (ec == std::errc()) out.append(buf, ptr);
            else out += format_number_exact(d);
        }
    }

    void string(std::string_view s) {
        out.reserve(out.size() + s.size() + 2);
        out += '"';
        // The parameter is unsigned so that bytes from 0x80 up count as plain and UTF-8 text is
        // copied unchanged. With a signed char they would be negative and get escaped.
        auto plain = [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c != 0x7f; };
        for (size_t i = 0; i < s.size();) {
            size_t j = i;
            while (j < s.size() && plain((unsigned char)s[j])) ++j;
            out.append(s.data() + i, j - i);
            if (j == s.size()) break;
            unsigned char c = (unsigned char)s[j];
            i = j + 1;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char buf[8];
                // Always three digits, because the reader takes up to three. Byte 1 followed by
                // the character '2' becomes \0012 and reads back correctly; a shorter \12 would be
                // read as byte 12.
                std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
                out += buf;
            }
            }
        }
        out += '"';
    }

    void key(const Value& k) {
        // Reserved words fail is_identifier, so a key like "end" is written as ["end"], which the
        // reader accepts where it would refuse a bare end=.
        if (const std::string* s = k.string(); s && is_identifier(*s)) {
            out += *s;
        } else {
            out += '[';
            value(k);
            out += ']';
        }
        out += '=';
    }

    void table(const Table& t) {
        // A table inside itself, or nested beyond the limit, is replaced by nil so that writing
        // always ends.
        if (open_.size() >= kMaxWriteDepth || std::find(open_.begin(), open_.end(), &t) != open_.end()) {
            out += "nil";
            return;
        }
        open_.push_back(&t);
        out += '{';
        double next = 1;  // index the next item without a key would get
        bool first = true;
        for (const auto& [k, v] : t) {
            if (!first) out += ',';
            first = false;
            // A key is left out when the reader would assign the same one. Keys 1, "n", 2 give
            // {a,n=b,c}, since named entries don't advance the count on either side. If 2 comes
            // before 1, it is written as [2]= and 1 still goes without a key.
            if (auto n = k.number(); n && *n == next) {
                next += 1;
            } else {
                key(k);
            }
            value(v);
        }
        out += '}';
        open_.pop_back();
    }
};

// ---------------------------------------------------------------------------------------------
// Reading

class Reader {
public:
    // Keeps a view of the text, not a copy, so the text must outlive the reader.
    Reader(std::string_view text, const ParseLimits& limits)
        : s_(text), max_depth_(std::min(limits.max_depth, kHardMaxDepth)), max_items_(limits.max_items) {}

    // Accepts either "return", a value and an optional semicolon, or a bare table with nothing
    // after it but blanks and comments. A bare number or string without "return" is refused.
    std::optional<Value> run() {
        if (!skip()) return std::nullopt;
        Value v;
        if (word_at("return")) {
            i_ += 6;
            if (!skip()) return std::nullopt;
            if (at_end() || peek() == ';') {
                fail("nothing after 'return'");
                return std::nullopt;
            }
            if (!value(v) || !skip()) return std::nullopt;
            if (!at_end() && peek() == ';') {
                ++i_;
                if (!skip()) return std::nullopt;
            }
        } else if (!at_end() && peek() == '{') {
            if (!value(v) || !skip()) return std::nullopt;
        } else {
            {
                fail("expected 'return' or a table");
                return std::nullopt;
            }
        }
        if (!at_end()) {
                fail("unexpected text after the value");
                return std::nullopt;
            }
        return v;
    }

    const std::string& error() const { return error_; }

private:
    std::string_view s_;
    size_t i_ = 0;
    size_t depth_ = 0;
    size_t items_ = 0;
    size_t max_depth_, max_items_;
    std::string error_;

    bool at_end() const { return i_ >= s_.size(); }
    // Gives '\0' past the end, so callers can look ahead without checking bounds. A zero byte in
    // the text looks the same, which is why at_end() is asked where the difference matters.
    char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

    bool fail(const std::string& msg) {
        // Keeps the first message, which belongs to the innermost failure, while callers unwind.
        // The line is counted from the cursor, so call this before moving on. It returns false so
        // that parsing methods can return it directly.
        if (error_.empty()) {
            size_t line = 1 + size_t(std::count(s_.begin(), s_.begin() + long(std::min(i_, s_.size())), '\n'));
            error_ = "line " + std::to_string(line) + ": " + msg;
        }
        return false;
    }

    bool word_at(std::string_view w) const {
        // The character after the word must not continue a name: "return{" matches, "returned"
        // does not.
        return s_.substr(i_, w.size()) == w && !is_name_char(peek(w.size()));
    }

    // Blanks and comments.
    bool skip() {
        for (;;) {
            while (!at_end() && is_blank(peek())) ++i_;
            if (peek() != '-' || peek(1) != '-') return true;
            i_ += 2;
            // "--[[" or "--[==[" opens a comment that may span lines and is read by long_string,
            // its text thrown away. With any other text after the bracket, as in "--[ note", it is
            // an ordinary comment up to the end of the line.
            if (peek() == '[') {
                size_t save = i_;
                std::string ignored;
                if (long_bracket_level() >= 0) {
                    i_ = save;
                    if (!long_string(ignored)) return false;
                    continue;
                }
                i_ = save;
            }
            while (!at_end() && peek() != '\n') ++i_;
        }
    }

    // At '[': the level of a long bracket "[==[" (without consuming), or -1.
    long long_bracket_level() const {
        size_t j = i_ + 1;
        while (j < s_.size() && s_[j] == '=') ++j;
        if (j < s_.size() && s_[j] == '[') return long(j - i_ - 1);
        return -1;
    }

    // The cursor must be on the '[' of an opening that long_bracket_level has recognised; a level
    // of -1 would move it wrongly. Backslashes have no meaning inside, and each line ending,
    // "\r\n" included, is stored as one '\n'.
    bool long_string(std::string& out) {
        long level = long_bracket_level();
        i_ += size_t(level) + 2;
        // A newline right after the opening bracket is not part of the text.
        if (peek() == '\r' || peek() == '\n') {
            char c = peek();
            ++i_;
            if ((peek() == '\r' || peek() == '\n') && peek() != c) ++i_;
        }
        for (;;) {
            if (at_end()) return fail("unfinished long string or comment");
            char c = s_[i_];
            if (c == ']') {
                size_t j = i_ + 1;
                while (j < s_.size() && s_[j] == '=') ++j;
                if (j < s_.size() && s_[j] == ']' && long(j - i_ - 1) == level) {
                    i_ = j + 1;
                    return true;
                }
                // Moves past a single ']' because the next one may start the real ending: at level
                // 2, "]]==]" adds one ']' to the text and then closes.
                out += c;
                ++i_;
            } else if (c == '\r' || c == '\n') {
                ++i_;
                if ((peek() == '\r' || peek() == '\n') && peek() != c) ++i_;
                out += '\n';
            } else {
                out += c;
                ++i_;
            }
        }
    }

    bool quoted_string(std::string& out) {
        char quote = s_[i_++];
        for (;;) {
            if (at_end()) return fail("unfinished string");
            char c = s_[i_];
            if (c == quote) {
                ++i_;
                return true;
            }
            if (c == '\n' || c == '\r') return fail("unfinished string");
            if (c != '\\') {
                // Copy a run of plain bytes at once.
                size_t j = i_;
                while (j < s_.size() && s_[j] != quote && s_[j] != '\\' && s_[j] != '\n' && s_[j] != '\r') ++j;
                out.append(s_.substr(i_, j - i_));
                i_ = j;
                continue;
            }
            ++i_;
            if (at_end()) return fail("unfinished string");
            char e = s_[i_++];
            switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '\n':
            case '\r':
                // A backslash before a line break puts a newline in the string. The two-character
                // endings "\r\n" and "\n\r" count as one break.
                if ((peek() == '\r' || peek() == '\n') && peek() != e) ++i_;
                out += '\n';
                break;
            case 'x': {
                if (!is_hex(peek()) || !is_hex(peek(1))) return fail("bad \\x escape");
                out += char(hex_value(peek()) * 16 + hex_value(peek(1)));
                i_ += 2;
                break;
            }
            case 'z':
                while (!at_end() && is_blank(peek())) ++i_;
                break;
            case 'u': {
                if (peek() != '{') return fail("bad \\u escape");
                ++i_;
                unsigned long cp = 0;
                size_t n = 0;
                while (is_hex(peek())) {
                    cp = cp * 16 + unsigned(hex_value(peek()));
                    ++i_;
                    // Checked after each digit, so cp is refused long before it could overflow.
                    // The limit of eight digits also stops endless leading zeros.
                    if (++n > 8 || cp > 0x10FFFF) return fail("bad \\u escape");
                }
                if (n == 0 || peek() != '}') return fail("bad \\u escape");
                ++i_;
                utf8(out, cp);
                break;
            }
            default:
                if (is_digit(e)) {
                    unsigned v = unsigned(e - '0');
                    // Takes up to two more digits, three in all: "\65" and "\065" both give 'A',
                    // and "\1234" gives byte 123 followed by '4'.
                    for (int k = 0; k < 2 && is_digit(peek()); ++k) v = v * 10 + unsigned(s_[i_++] - '0');
                    if (v > 255) return fail("decimal escape too large");
                    out += char(v);
                } else {
                    return fail(std::string("invalid escape \\") + e);
                }
            }
        }
    }

    // Splits the code point into six-bit groups behind a lead byte that tells the length: 0x20AC
    // becomes E2 82 AC.
    static void utf8(std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool number(Value& out) {
        bool neg = false;
        if (peek() == '-') {
            neg = true;
            ++i_;
        }
        double v = 0;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            i_ += 2;
            size_t start = i_;
            while (is_hex(peek())) v = v * 16 + hex_value(s_[i_++]);
            if (i_ == start) return fail("malformed number");
            if (peek() == '.' || peek() == 'p' || peek() == 'P')
                return fail("hexadecimal fractions are not read");
        } else {
            size_t len = decimal_length(s_.substr(i_));
            if (len == 0) return fail("malformed number");
            // Overflow is allowed here, so 1e999 reads as infinity, which is how Writer stores it.
            auto d = decimal_value(s_.substr(i_, len), true);
            if (!d) return fail("malformed number");
            v = *d;
            i_ += len;
        }
        // The numeral must end cleanly. Without this check "12abc" would be read as 12 and the
        // error reported later, at the leftover text.
        if (is_name_char(peek()) || peek() == '.') return fail("malformed number");
        out = Value(neg ? -v : v);
        return true;
    }

    bool name(std::string_view& out) {
        size_t start = i_;
        while (is_name_char(peek())) ++i_;
        out = s_.substr(start, i_ - start);
        return true;
    }

    bool value(Value& out) {
        // Counts tables, their items and bracketed keys alike, over the whole text: {1,[2]=3} uses
        // four. This bounds the work and memory a text can demand independently of its nesting.
        if (++items_ > max_items_) return fail("too many values");
        char c = peek();
        if (c == '"' || c == '\'') {
            std::string str;
            if (!quoted_string(str)) return false;
            out = Value(std::move(str));
            return true;
        }
        if (c == '[') {
            if (long_bracket_level() < 0) return fail("unexpected '['");
            std::string str;
            if (!long_string(str)) return false;
            out = Value(std::move(str));
            return true;
        }
        if (c == '{') return table(out);
        if (is_digit(c) || (c == '.' && is_digit(peek(1)))) return number(out);
        if (c == '-' && (is_digit(peek(1)) || (peek(1) == '.' && is_digit(peek(2))))) return number(out);
        // Names other than these three literals are an error, so the text can hold data but no
        // variables or calls.
        if (is_name_start(c)) {
            std::string_view w;
            name(w);
            if (w == "nil") out = Value();
            else if (w == "true") out = Value(true);
            else if (w == "false") out = Value(false);
            else return fail("'" + std::string(w) + "' is not a literal");
            return true;
        }
        if (at_end()) return fail("unexpected end of text");
        return fail(std::string("unexpected '") + c + "'");
    }

    bool table(Value& out) {
        // A failure leaves depth_ raised, which does no harm because any failure ends the whole
        // parse.
        if (++depth_ > max_depth_) return fail("tables nested too deeply");
        ++i_;  // '{'
        auto t = Table::make();
        double next = 1;
        for (;;) {
            if (!skip()) return false;
            if (peek() == '}') break;
            Value key, v;
            bool positional = false;
            // "[" starts a key unless it opens a long bracket: {[[a]]} holds the string "a" as its
            // first item, while {["a"]=1} has "a" as a key.
            if (peek() == '[' && long_bracket_level() < 0) {
                ++i_;
                if (!skip() || !value(key) || !skip()) return false;
                if (peek() != ']') return fail("expected ']'");
                ++i_;
                if (!skip()) return false;
                if (peek() != '=') return fail("expected '='");
                ++i_;
                if (!skip() || !value(v)) return false;
                // Table::set would drop a nil key without a word, so it is reported here.
                if (key.is_nil()) return fail("nil as a key");
            } else if (is_name_start(peek())) {
                size_t save = i_;
                std::string_view w;
                name(w);
                if (!skip()) return false;
                // A name followed by a single '=' is a key. Otherwise the cursor goes back to the
                // name and it is read as a value, which is how {true} works.
                if (peek() == '=' && peek(1) != '=') {
                    if (is_reserved(w)) return fail("'" + std::string(w) + "' cannot be a key");
                    ++i_;
                    key = Value(w);
                    if (!skip() || !value(v)) return false;
                } else {
                    i_ = save;
                    positional = true;
                    if (!value(v)) return false;
                }
            } else {
                positional = true;
                if (!value(v)) return false;
            }
            if (positional) {
                key = Value(next);
                // Advances even when the item is nil, which set() does not store: {1,nil,3} gives
                // keys 1 and 3. That lets Writer put nil in place of an item without shifting
                // those after it.
                next += 1;
            }
            // For a repeated key the last value wins, and a later nil removes it. A keyless item
            // can also replace an explicit one: {[1]="a","b"} leaves "b" at 1.
            t->set(key, std::move(v));
            if (!skip()) return false;
            if (peek() == ',' || peek() == ';') {
                ++i_;
                // The loop checks for '}' again first, so a trailing separator as in {1,} is
                // accepted.
                continue;
            }
            if (peek() == '}') break;
            if (at_end()) return fail("unfinished table");
            return fail(std::string("expected ',' or '}' before '") + peek() + "'");
        }
        ++i_;  // '}'
        --depth_;
        out = Value(std::move(t));
        return true;
    }
};

}  // namespace

std::string serialize(const Value& v) {
    Writer w;
    w.out = "return ";
    w.value(v);
    return std::move(w.out);
}

// An empty optional means failure, while the text "return nil" succeeds with a nil value inside
// the optional, so test the optional and not the value. error may be null and is left untouched on
// success.
std::optional<Value> deserialize(std::string_view text, std::string* error, const ParseLimits& limits) {
    if (text.size() > limits.max_size) {
        if (error)
            *error = "text too large (" + std::to_string(text.size()) + " bytes, at most " +
                     std::to_string(limits.max_size) + ")";
        return std::nullopt;
    }
    Reader r(text, limits);
    auto v = r.run();
    if (!v && error) *error = r.error();
    return v;
}

}  // namespace engine
