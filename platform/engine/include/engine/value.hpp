#pragma once
// The small dynamic value used only at the boundaries the game keeps dynamic: saved texts, static
// data, metadata, form fields and hook-added fields. Truthiness follows the game's scripts: only
// nothing and false are false.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/vec.hpp"

namespace engine {

class Table;
using TablePtr = std::shared_ptr<Table>;

class Value {
public:
    enum class Type { Nil, Bool, Number, String, Vec, Table };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(double d) : v_(d) {}
    Value(int i) : v_(double(i)) {}
    Value(long i) : v_(double(i)) {}
    Value(long long i) : v_(double(i)) {}
    Value(unsigned i) : v_(double(i)) {}
    Value(const char* s) : v_(std::in_place_index<3>, s) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::in_place_index<3>, s) {}
    Value(const Vec3& p) : v_(p) {}
    Value(TablePtr t);

    Type type() const { return Type(v_.index()); }
    bool is_nil() const { return type() == Type::Nil; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_number() const { return type() == Type::Number; }
    bool is_string() const { return type() == Type::String; }
    bool is_vec() const { return type() == Type::Vec; }
    bool is_table() const { return type() == Type::Table; }
    bool truthy() const { return !(is_nil() || (is_bool() && !std::get<bool>(v_))); }

    // Typed reads with a fallback for any other type. as_number also reads a number text
    // (parse_number rules); as_string also writes a number (format_number).
    bool as_bool(bool fallback = false) const;
    double as_number(double fallback = 0) const;
    // as_number taken whole by to_int: the fallback also when the number is beyond int's range.
    int as_int(int fallback = 0) const;
    std::string as_string(const std::string& fallback = "") const;
    // A Vec value, or a table with numeric x, y and z.
    std::optional<Vec3> as_vec() const;
    // only a Number (no text conversion)
    std::optional<double> number() const {
        if (const double* d = std::get_if<double>(&v_)) return *d;
        return std::nullopt;
    }
    // only a Number, taken whole by to_int (nothing beyond int's range)
    std::optional<int> integer() const;
    const std::string* string() const { return std::get_if<std::string>(&v_); }  // only a String
    const Table* table() const {                                                 // null unless a Table
        const TablePtr* t = std::get_if<TablePtr>(&v_);
        return t ? t->get() : nullptr;
    }
    Table* table() {
        const TablePtr* t = std::get_if<TablePtr>(&v_);
        return t ? t->get() : nullptr;
    }

    // Values compare by content; tables compare deeply, whatever the insertion order (a cycle
    // compares equal only to the very same table).
    bool operator==(const Value& o) const;
    // A strict weak order usable for table keys: by type, then content (tables by address).
    bool operator<(const Value& o) const;

private:
    std::variant<std::monostate, bool, double, std::string, Vec3, TablePtr> v_;
};

// Key-to-value map keeping insertion order (so saved texts are reproducible). Setting a key to
// nothing removes it; a nil or NaN key is ignored. Keys are normally texts or numbers. Lookups are
// linear in small tables and go through a hash index once a table grows.
class Table {
public:
    using Entry = std::pair<Value, Value>;

    Value get(const Value& key) const;
    bool has(const Value& key) const;
    void set(const Value& key, Value value);
    void set(Value&& key, Value value);
    void reserve(size_t n) { entries_.reserve(n); }
    // set() for a key the caller knows is absent and not nothing: no search.
    void append_new(Value key, Value value);
    // append_new with the key and the value each built in place from one argument (a text, a
    // number, a Value), so filling a table from text moves nothing.
    template <class K, class V>
    void emplace_new(K&& key, V&& value) {
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                              std::forward_as_tuple(std::forward<V>(value)));
        appended();
    }
    void erase(const Value& key) { set(key, Value()); }
    // Length of the array part: the largest n such that keys 1..n are all present.
    size_t array_length() const;
    void push(Value value);  // set(array_length() + 1, value)
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    static TablePtr make() { return std::make_shared<Table>(); }
    TablePtr clone() const;  // deep copy; shared and cyclic sub-tables stay shared in the copy

private:
    static constexpr size_t kIndexFrom = 32;
    static constexpr size_t npos = size_t(-1);
    static size_t hash_key(const Value& k);
    size_t find_pos(const Value& key) const;  // npos when absent
    void index_entry(size_t pos);
    void appended();  // after an entry was added at the end: drops a nothing value, keeps the index
    void rebuild_index();
    template <class Key>
    void set_key(Key&& key, Value value);

    std::vector<Entry> entries_;
    // Open-addressing index over entries_ once size >= kIndexFrom: 0 is a free slot, else the
    // entry's position + 1. Its size is a power of two at least twice the entry count. It holds no
    // copies of keys, so filling a table allocates little.
    std::vector<uint32_t> slots_;
};

// A null table pointer is nothing.
inline Value::Value(TablePtr t)
    : v_(t ? decltype(v_)(std::in_place_index<5>, std::move(t)) : decltype(v_)()) {}

// The one conversion of a number read from outside (saved data, metadata, form fields, settings,
// files) to a whole number: truncated toward zero as a cast truncates, or nothing when it is not
// finite or lies beyond the type's range, where a cast is undefined. Callers read nothing as the
// value's absence (or as invalid) by their own rules; round or floor first where they need to.
template <class I>
std::optional<I> to_integer(double d) {
    static_assert(std::is_integral_v<I> && !std::is_same_v<I, bool>);
    // 2^digits is the first value past the top, exact as a double; the bottom is -2^digits or 0.
    constexpr double above = double(std::make_unsigned_t<I>(1) << (std::numeric_limits<I>::digits - 1)) * 2.0;
    constexpr double lowest = std::is_signed_v<I> ? -above : 0.0;
    const double whole = std::trunc(d);
    if (!(whole >= lowest && whole < above)) return std::nullopt;  // NaN fails both
    return static_cast<I>(whole);
}
inline std::optional<int> to_int(double d) { return to_integer<int>(d); }
// Within [lo, hi] as well; nothing outside.
inline std::optional<int> to_int(double d, int lo, int hi) {
    std::optional<int> i = to_int(d);
    if (i && (*i < lo || *i > hi)) return std::nullopt;
    return i;
}

// Numbers as the game's scripts print them: %.14g ("1", "0.5", "1e+20").
std::string format_number(double d);
// The shortest text that reads back as exactly the same number ("0.1", "1e+300", "-0"), for
// stored numbers; "inf", "-inf" and "nan" for those.
std::string format_number_exact(double d);
// Strict number reader: optional blanks around, a sign, decimal digits with fraction and exponent,
// or "0x" hexadecimal whole numbers. No inf, nan, or hex fractions. Nothing else. A value too
// large for a double is refused; one too small becomes 0.
std::optional<double> parse_number(std::string_view text);

// Serialisation of a value as a "return {...}" text: strings double-quoted with \" \\ \n \r \t
// and \ddd escapes for other control bytes (other bytes as they are); numbers in the shortest
// form that reads back equal (-0 stays -0, infinities as 1e999/-1e999, NaN as nil); booleans;
// nested tables in insertion order, keys 1, 2, ... written as array items without keys,
// identifier keys bare, other keys as [key]; positions as {x=..,y=..,z=..} (read back as a table,
// which as_vec accepts). A table met again inside itself (a cycle) is written as nil.
std::string serialize(const Value& v);

struct ParseLimits {
    size_t max_depth = 64;               // nested tables (at most 512 whatever is asked)
    size_t max_size = 16 * 1024 * 1024;  // bytes of input
    size_t max_items = 1024 * 1024;      // values read, all tables together
};
// Reads "return <value>" or a bare table, and only literals: nil, booleans, numbers (decimal,
// exponent, "0x" whole numbers, a leading minus), strings ("...", '...' with the usual escapes,
// [[long]] and [==[long]==] strings), tables (array items without keys, name = value,
// [key] = value, "," or ";" separators, a trailing separator). -- comments and --[[long]]
// comments are skipped. Anything else (a name as a value, a call, an operator) is an error, so
// nothing is ever run. Nothing on an error, with the reason and line in *error if given.
std::optional<Value> deserialize(std::string_view text, std::string* error = nullptr,
                                 const ParseLimits& limits = {});

}  // namespace engine
