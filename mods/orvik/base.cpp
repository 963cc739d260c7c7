// Base helpers, the framework's text encoding, its world file, teams, bot names and the relation
// memory.
#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/chat.hpp"
#include "engine/entity.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/storage.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Table;
using engine::TablePtr;
using engine::Value;
using engine::Vec3;

namespace {

constexpr const char* kWorldFile = "orvik";

// Calls fn for each piece of a text between separators, empty ones left out; stops after `most`.
template <class Fn>
void pieces(std::string_view s, char sep, Fn&& fn, size_t most = std::string_view::npos) {
    size_t start = 0, n = 0;
    while (start <= s.size() && n < most) {
        size_t end = s.find(sep, start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) {
            fn(s.substr(start, end - start));
            ++n;
        }
        start = end + 1;
    }
}

// The first `most` pieces (fewer when the text has fewer).
size_t first_pieces(std::string_view s, char sep, std::string_view* out, size_t most) {
    size_t n = 0;
    pieces(s, sep, [&](std::string_view p) { out[n++] = p; }, most);
    return n;
}

// parse_number, with plain whole numbers (the most common values in records) read directly.
// False, out untouched, when s is not a number.
bool to_number(std::string_view s, double& out) {
    if (s.empty()) return false;
    // Only a digit, a sign, a point or a blank can begin a number.
    const char c = s.front();
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ' ' || (c >= '\t' && c <= '\r')))
        return false;
    const size_t i = c == '-' ? 1 : 0;
    if (s.size() > i && s.size() - i <= 15) {
        double v = 0;
        size_t j = i;
        for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) v = v * 10 + (s[j] - '0');
        if (j == s.size()) {
            out = i ? -v : v;
            return true;
        }
    }
    auto n = engine::parse_number(s);
    if (n) out = *n;
    return n.has_value();
}

std::optional<double> read_number(std::string_view s) {
    double d;
    if (to_number(s, d)) return d;
    return std::nullopt;
}

// format_number, with whole numbers (exactly what "%.14g" prints for them) written directly.
void append_number(std::string& out, double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e14 && !(d == 0 && std::signbit(d))) {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        if (ec == std::errc()) {
            out.append(buf, end);
            return;
        }
    }
    out += engine::format_number(d);
}

// A map with numeric x, y and z, or a position value.
std::optional<Vec3> position_of(const Value& v) {
    if (v.is_vec()) return v.as_vec();
    const Table* t = v.table();
    if (!t) return std::nullopt;
    auto x = t->get("x").number(), y = t->get("y").number(), z = t->get("z").number();
    if (!x || !y || !z) return std::nullopt;
    return Vec3{*x, *y, *z};
}

void append_position(std::string& out, const Vec3& p) {
    append_number(out, p.x);
    out += ',';
    append_number(out, p.y);
    out += ',';
    append_number(out, p.z);
}

std::string position_text(const Vec3& p) {
    std::string out;
    append_position(out, p);
    return out;
}

// Rounds a position in place: the map's own fields, or the value itself.
Vec3 round_in_place(Value& v, const Vec3& p) {
    Vec3 r = engine::round(p);
    if (Table* t = v.table()) {
        t->set("x", r.x);
        t->set("y", r.y);
        t->set("z", r.z);
    } else {
        v = r;
    }
    return r;
}

// Numbers, texts and switches; false for anything else.
bool append_scalar(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::Number: append_number(out, *v.number()); return true;
        case Value::Type::String: out += *v.string(); return true;
        case Value::Type::Bool: out += v.as_bool() ? '1' : '0'; return true;
        default: return false;
    }
}

// The position part of decoding, with its separator: nothing with fewer than three pieces; a
// position when all three are numbers, else a map of those that are.
Value read_position(std::string_view text, char sep) {
    std::string_view parts[3];
    if (first_pieces(text, sep, parts, 3) < 3) return {};
    auto x = read_number(parts[0]), y = read_number(parts[1]), z = read_number(parts[2]);
    if (x && y && z) return Vec3{*x, *y, *z};
    auto t = Table::make();
    if (x) t->set("x", *x);
    if (y) t->set("y", *y);
    if (z) t->set("z", *z);
    return t;
}

// Separated by "," or, when the text holds a blank, by blanks.
Value read_position(std::string_view text) {
    return read_position(text, text.find(' ') != std::string_view::npos ? ' ' : ',');
}

// Where the framework's separators are in a text: 16 bytes at a time where the processor has the
// instructions; a block is loaded only where 16 bytes of the text remain.
#if defined(__SSE2__)
struct Block {
    __m128i bytes;
    explicit Block(const char* p) : bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    // One bit per byte equal to c.
    unsigned match(char c) const { return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)))); }
};
#endif

// Bits set in a 16-bit mask, without assuming a popcount instruction.
constexpr unsigned bits_set(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

// The first byte in [p, end) that is a or b, or end. Bytes before `readable` (>= end) may be read.
const char* find_either(const char* p, const char* end, char a, char b, const char* readable) {
#if defined(__SSE2__)
    if (readable - p >= 16) {
        const Block block(p);
        if (const unsigned m = block.match(a) | block.match(b)) return std::min(p + std::countr_zero(m), end);
        if (end - p <= 16) return end;
        // A long piece (a house plan): the library's wide search, once for each byte.
        p += 16;
        const void* hit = std::memchr(p, a, size_t(end - p));
        if (hit) end = static_cast<const char*>(hit);
        if (a != b && (hit = std::memchr(p, b, size_t(end - p)))) end = static_cast<const char*>(hit);
        return end;
    }
#endif
    while (p < end && *p != a && *p != b) ++p;
    return p;
}

// A field's value: its text up to the next '=' or '?', and what decides how it reads.
struct ValueText {
    std::string_view text;
    size_t pairs = 0;    // '*' in it: a map
    bool comma = false;  // a position
    bool blank = false;  // a position separated by blanks
};

// Scans the value starting at p; returns where it ends.
const char* scan_value(const char* p, const char* end, ValueText& v) {
    const char* const start = p;
    unsigned pairs = 0;
    bool comma = false, blank = false;
    auto done = [&] {
        v = {std::string_view(start, size_t(p - start)), pairs, comma, blank};
        return p;
    };
#if defined(__SSE2__)
    // Block by block while the value is short (a map of a few items, mostly)...
    for (int blocks = 0; end - p >= 16; ++blocks, p += 16) {
        if (blocks == 8) {
            // ... and a long one (a house plan) with the library's wide searches.
            const char* const from = p;
            p = find_either(p, end, '?', '=', end);
            const std::string_view rest(from, size_t(p - from));
            if (rest.find('*') != rest.npos) pairs += unsigned(std::count(rest.begin(), rest.end(), '*'));
            comma = comma || rest.find(',') != rest.npos;
            // Blanks matter only to a position.
            blank = blank || (comma && !pairs && rest.find(' ') != rest.npos);
            return done();
        }
        const Block block(p);
        const unsigned stop = block.match('?') | block.match('=');
        const unsigned in = stop ? (1u << std::countr_zero(stop)) - 1 : 0xFFFFu;
        pairs += bits_set(block.match('*') & in);
        comma = comma || (block.match(',') & in);
        blank = blank || (block.match(' ') & in);
        if (stop) {
            p += std::countr_zero(stop);
            return done();
        }
    }
#endif
    for (; p < end && *p != '?' && *p != '='; ++p) {
        pairs += *p == '*';
        comma |= *p == ',';
        blank |= *p == ' ';
    }
    return done();
}

// Fills a table with entries known to be new in the common case: a key is searched for only when
// it may already be there (a damaged text may repeat one; the later value wins, in its first place).
class Filler {
public:
    explicit Filler(Table& t) : t_(t) {}

    template <class V>
    void add(std::string_view key, V&& value) {
        if (maybe_seen(text_hash(key))) t_.set(Value(key), Value(std::forward<V>(value)));
        else t_.emplace_new(key, std::forward<V>(value));
    }
    template <class V>
    void add(double key, V&& value) {
        if (maybe_seen(number_hash(key))) t_.set(Value(key), Value(std::forward<V>(value)));
        else t_.emplace_new(key, std::forward<V>(value));
    }

private:
    Table& t_;
    uint64_t filter_[4] = {};         // a bit per hash seen
    uint32_t hashes_[64];             // the hashes of the first keys, in order
    size_t n_ = 0;
    bool full_ = false;               // more keys than hashes_ holds

    // From the length and a few bytes: cheap, and enough to tell a record's keys apart.
    static uint32_t text_hash(std::string_view s) {
        const size_t n = s.size();
        uint64_t x = n;
        if (n) {
            auto at = [&](size_t i) { return uint64_t(static_cast<unsigned char>(s[i])); };
            x |= at(0) << 8 | at(n > 1) << 16 | at(n / 2) << 24 | at(n > 1 ? n - 2 : 0) << 32 | at(n - 1) << 40;
        }
        return uint32_t((x * 0x9E3779B97F4A7C15ull) >> 32);
    }
    static uint32_t number_hash(double d) {
        uint64_t bits = 0;
        d = d == 0 ? 0.0 : d;  // 0 and -0 are one key
        std::memcpy(&bits, &d, sizeof bits);
        return uint32_t(((bits ^ (bits >> 29)) * 0xBF58476D1CE4E5B9ull) >> 32) ^ 0x5bd1e995u;
    }

    // False when the key is surely new; true when it may be an earlier one.
    bool maybe_seen(uint32_t h) {
        uint64_t& word = filter_[h & 3];
        const uint64_t bit = uint64_t(1) << ((h >> 2) & 63);
        bool maybe = false;
        if (word & bit) maybe = full_ || std::find(hashes_, hashes_ + n_, h) != hashes_ + n_;
        word |= bit;
        if (!maybe) {
            if (n_ < std::size(hashes_)) hashes_[n_++] = h;
            else full_ = true;
        }
        return maybe;
    }
};

// A map's value, or its key when map keys are read as numbers too.
template <class Key>
void add_pair(Filler& fill, Key key, std::string_view value) {
    double n;
    if (to_number(value, n)) fill.add(key, n);
    else fill.add(key, value);
}

// "key value*key value*": in each piece between '*' the first two pieces between blanks. Bytes
// before `readable` may be read.
TablePtr read_map(const ValueText& v, bool map_keys_as_text, const char* readable) {
    auto t = Table::make();
    t->reserve(v.pairs);
    Filler fill(*t);
    const char* p = v.text.data();
    const char* const end = p + v.text.size();
    auto blanks = [&] { while (p < end && *p == ' ') ++p; };
    while (p < end) {
        if (*p == ' ' || *p == '*') {
            ++p;
            continue;
        }
        const char* const key_start = p;
        p = find_either(p, end, ' ', '*', readable);
        const std::string_view key(key_start, size_t(p - key_start));
        blanks();
        if (p == end || *p == '*') continue;  // a key without a value
        const char* const value_start = p;
        p = find_either(p, end, ' ', '*', readable);
        const std::string_view value(value_start, size_t(p - value_start));
        if (p < end && *p == ' ') p = find_either(p, end, '*', '*', readable);  // the rest of the pair
        double n;
        if (map_keys_as_text || !to_number(key, n)) add_pair(fill, key, value);
        else add_pair(fill, n, value);
    }
    return t;
}

// Fields "key=value?" (a '?' after the last is optional), in one pass. In a field the first two
// pieces between '=' are the key and the value; empty pieces and fields are skipped.
TablePtr decode(std::string_view text, bool map_keys_as_text) {
    auto rec = Table::make();
    rec->reserve(32);
    Filler fill(*rec);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        if (*p == '?' || *p == '=') {
            ++p;
            continue;
        }
        const char* key_start = p;
        p = find_either(p, end, '?', '=', end);
        const std::string_view key(key_start, size_t(p - key_start));
        while (p < end && *p == '=') ++p;
        if (p == end || *p == '?') continue;  // a key without a value
        ValueText v;
        p = scan_value(p, end, v);
        if (p < end && *p == '=') p = find_either(p, end, '?', '?', end);  // the rest of the field
        double n;
        if (v.pairs) {
            fill.add(key, read_map(v, map_keys_as_text, end));
        } else if (v.comma) {
            if (Value pos = read_position(v.text, v.blank ? ' ' : ','); !pos.is_nil()) fill.add(key, std::move(pos));
        } else if (to_number(v.text, n)) {
            fill.add(key, n);
        } else {
            fill.add(key, v.text);
        }
    }
    return rec;
}

}  // namespace

// --- the text encoding ----------------------------------------------------------------------------

TablePtr Orvik::convertdata(std::string_view text) { return decode(text, false); }

std::string Orvik::convertdata(Table& record) {
    std::string out;
    out.reserve(256);
    // Index loop: writing a position rounds it in place, which keeps the entry where it is.
    for (size_t i = 0; i < record.size(); ++i) {
        const Value& key = record.entries()[i].first;
        if (!key.is_string() && !key.is_number()) continue;
        const Value& value = record.entries()[i].second;
        const size_t mark = out.size();
        append_scalar(out, key);
        out += '=';
        if (auto p = position_of(value)) {
            Value rounded = value;
            const Vec3 r = round_in_place(rounded, *p);
            if (rounded.is_vec()) record.set(key, rounded);
            append_position(out, r);
        } else if (const Table* map = value.table()) {
            // An empty map as the one text that reads back as one, so that a field read as an
            // empty map does not vanish at the next save.
            if (map->empty()) out += '*';
            for (const auto& [k, v] : *map) {
                const size_t pair = out.size();
                if (append_scalar(out, k)) {
                    out += ' ';
                    if (append_scalar(out, v)) {
                        out += '*';
                        continue;
                    }
                }
                out.resize(pair);
                out += " *";  // nested maps do not fit in one level
            }
        } else if (!append_scalar(out, value)) {
            out.resize(mark);
            continue;
        }
        out += '?';
    }
    return out;
}

Value Orvik::convertdata(const Value& v) {
    if (const std::string* s = v.string()) return convertdata(std::string_view(*s));
    Value shared = v;  // the same table: writing rounds its positions in place
    if (Table* t = shared.table()) return convertdata(*t);
    return std::string();
}

Value Orvik::strpos(const Value& v, bool to_position) {
    if (v.is_nil()) return std::string();
    if (to_position) {
        const std::string* s = v.string();
        return s ? read_position(*s) : Value();
    }
    auto p = position_of(v);
    if (!p) return {};
    Value shared = v;
    return position_text(round_in_place(shared, *p));
}

std::string Orvik::clean_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '?' || c == '=' || c == '*' || c == ',' || c == ' ') continue;
        out += c;
    }
    return out;
}

// --- the world file ------------------------------------------------------------------------------

namespace {

// The first part of a world file's text that decoding leaves out or cannot give back (a field
// without a value or with more than one, a repeated key, a map pair that is not one key and one
// value, a position that is not three numbers); "" when it reads whole. Only what the encoding
// itself writes (empty values, the blank a nested map leaves) passes.
std::string world_file_damage(std::string_view text) {
    std::string why;
    std::set<std::string_view> keys;
    size_t field = 0;
    pieces(text, '?', [&](std::string_view f) {
        ++field;
        if (!why.empty()) return;
        auto damaged = [&](const char* what) { why = "field " + std::to_string(field) + " " + what; };
        std::string_view parts[3];
        const size_t n = first_pieces(f, '=', parts, 3);
        if (n == 0 || (n == 1 && f.find('=') == f.npos)) return damaged("has no value");
        if (n == 3) return damaged("has more than one value");
        if (!keys.insert(parts[0]).second) return damaged("repeats an earlier key");
        if (n == 1) return;
        const std::string_view v = parts[1];
        if (v.find('*') != v.npos) {
            std::set<std::string> map_keys;
            pieces(v, '*', [&](std::string_view pair) {
                std::string_view kv[3];
                const size_t m = first_pieces(pair, ' ', kv, 3);
                if (!why.empty() || m == 0) return;
                if (m != 2) return damaged(m == 1 ? "has a map key without a value" : "has a map value with a blank");
                const std::optional<double> k = read_number(kv[0]);
                if (!map_keys.insert(k ? engine::format_number_exact(*k) : std::string(kv[0])).second)
                    damaged("repeats a map key");
            });
        } else if (v.find(',') != v.npos) {
            std::string_view xyz[4];
            const char sep = v.find(' ') != v.npos ? ' ' : ',';
            if (first_pieces(v, sep, xyz, 4) != 3 || !read_number(xyz[0]) || !read_number(xyz[1]) ||
                !read_number(xyz[2]))
                damaged("is not a position of three numbers");
        }
    });
    return why;
}

}  // namespace

std::optional<std::string> Orvik::read_world_file() {
    std::optional<std::string> text = game.storage().read_world_file_to_update(kWorldFile);
    if (!text) return std::nullopt;
    if (const std::string why = world_file_damage(*text); !why.empty()) {
        // What is read is used; the text as it was stays in a file of its own, written once.
        bool made = false;
        const std::string aside = game.storage().keep_world_file_aside(kWorldFile, *text, &made);
        if (aside.empty()) {
            game.log().error("orvik", "the world file \"orvik\" is damaged (" + why +
                                          ") and no copy of it can be kept; it is not written over");
            return std::nullopt;
        }
        if (made)
            game.log().error("orvik", "the world file \"orvik\" is damaged (" + why +
                                          "); what can be read is used, and the whole text is kept in \"" + aside + "\"");
    }
    return text;
}

bool Orvik::save(const Value& key, const Value& map) {
    if (!key.is_string() || !map.is_table()) return false;
    std::optional<std::string> text = read_world_file();
    if (!text) {
        game.log().error("orvik", "the world file \"orvik\" cannot be read; not saved, so nothing in it is lost");
        return false;
    }
    TablePtr rec = decode(*text, false);
    rec->set(key, map);
    if (!game.storage().write_world_file(kWorldFile, convertdata(*rec))) {
        game.log().error("orvik", "the world file \"orvik\" could not be written");
        return false;
    }
    return true;
}

Value Orvik::load(const Value& key) {
    if (!key.is_string()) return {};
    auto text = read_world_file();
    if (!text) return {};
    return decode(*text, false)->get(key);
}

void Orvik::team_load() {
    auto text = read_world_file();
    if (!text) {
        game.log().error("orvik", "the world file \"orvik\" cannot be read; the teams of players are not loaded");
        return;
    }
    team_loaded = true;
    // Player names are texts even when made of digits.
    const Value stored_value = decode(*text, true)->get("team_player");
    const Table* stored = stored_value.table();
    if (!stored) return;
    for (const auto& [name, team_name] : *stored) team_player[name.as_string()] = team_name.as_string();
}

std::optional<std::string> Orvik::team(engine::ObjectRef obj, const Value& new_team) {
    if (obj.id() == 0) return std::string();
    if (!new_team.is_nil() && !new_team.is_string()) return std::string();
    const std::optional<engine::ObjectState> st = obj.state();
    if (!st) return std::nullopt;
    if (new_team.is_nil()) return team(*st);
    // A record with an entity is no player's.
    if (!st->entity) {
        if (!st->player) return std::nullopt;
        const std::string name = st->player->name();
        // Loads the stored entries first, so saving now keeps every other player's.
        if (!team_loaded) team_load();
        const std::string clean = clean_text(*new_team.string());
        team_player[name] = clean;
        auto map = Table::make();
        for (const auto& [player, team_name] : team_player) map->set(player, team_name);
        save(std::string("team_player"), map);
        game.chat().send_chat_message_to_player(name, "You are now a member of team " + clean);
        return std::nullopt;
    }
    st->entity->set_field("team", new_team);
    return std::nullopt;
}

std::optional<std::string> Orvik::team(const engine::ObjectState& st) const {
    if (!st.entity) {
        if (!st.player) return std::nullopt;
        auto it = team_player.find(st.player->name());
        return it == team_player.end() ? default_team : it->second;
    }
    if (const Bot* b = bot_of(st.entity)) return b->team;
    // A text is copied once, straight into the answer.
    auto text = [](const Value& t) {
        if (const std::string* s = t.string()) return std::optional<std::string>(std::in_place, *s);
        return std::optional<std::string>(t.as_string());
    };
    if (Value t = st.entity->field("team"); !t.is_nil()) return text(t);
    if (Value t = st.entity->field("type"); !t.is_nil()) return text(t);
    return std::string();
}

std::string Orvik::genname() {
    std::string name;
    // A name that reads as a number would come back from a saved record as that number.
    do {
        name.clear();
        int length = random(3, 15);
        for (int i = 0; i < length; ++i) {
            switch (random(1, 4)) {
                case 1: name += char('a' + random(0, 25)); break;
                case 2: name += char('0' + random(0, 9)); break;
                default: name += char('A' + random(0, 25)); break;
            }
        }
    } while (engine::parse_number(name));
    return name;
}

// --- base helpers --------------------------------------------------------------------------------

double Orvik::nan(const Value& v) {
    std::optional<double> n = v.number();
    if (!n)
        if (const std::string* s = v.string()) n = engine::parse_number(*s);
    return n && std::isfinite(*n) ? *n : 0;
}

int Orvik::group(Vec3 pos, const std::string& name) const {
    if (name.empty()) return 0;
    const engine::NodeDef* d = game.registry().node(game.map().get_node(pos).name);
    return d ? d->group(name) : 0;
}

XzYaw Orvik::param2_to_xzyaw(int param2) const {
    switch (param2) {
        case 3: return {{1, 0, 0}, 4.71};
        case 1: return {{-1, 0, 0}, 1.57};
        case 2: return {{0, 0, 1}, 0};
        default: return {{0, 0, -1}, 3.14};
    }
}

XzYaw Orvik::param2_to_xzyaw(Vec3 pos) const { return param2_to_xzyaw(game.map().get_node(pos).param2); }

Param2Yaw Orvik::xz_to_param2yaw(double x, double z) {
    if (x == -1) return {3, 1.57};
    if (x == 1) return {1, 4.71};
    if (z == -1) return {2, 3.14};
    return {0, 0};
}

Value Orvik::def(Vec3 pos, const std::string& key) const {
    if (key.empty() || !std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) return false;
    const engine::NodeDef* d = game.registry().node(game.map().get_node(pos).name);
    if (!d) return {};
    if (key == "name") return d->name;
    if (key == "description") return d->description;
    if (key == "drawtype") return d->drawtype;
    if (key == "paramtype") return d->paramtype;
    if (key == "paramtype2") return d->paramtype2;
    if (key == "liquidtype") return d->liquidtype;
    if (key == "walkable") return d->walkable;
    if (key == "pointable") return d->pointable;
    if (key == "diggable") return d->diggable;
    if (key == "climbable") return d->climbable;
    if (key == "buildable_to") return d->buildable_to;
    if (key == "floodable") return d->floodable;
    if (key == "sunlight_propagates") return d->sunlight_propagates;
    if (key == "is_ground_content") return d->is_ground_content;
    if (key == "light_source") return d->light_source;
    if (key == "damage_per_second") return d->damage_per_second;
    if (key == "drowning") return d->drowning;
    if (key == "liquid_viscosity") return d->liquid_viscosity;
    if (key == "liquid_range") return d->liquid_range;
    if (key == "stack_max") return d->stack_max;
    if (key == "groups") {
        auto t = Table::make();
        for (const auto& [g, r] : d->groups) t->set(g, r);
        return t;
    }
    // Callbacks: whether the definition has one.
    auto present = [](bool set) { return set ? Value(true) : Value(); };
    if (key == "on_rightclick") return present(bool(d->on_rightclick));
    if (key == "on_construct") return present(bool(d->on_construct));
    if (key == "on_destruct") return present(bool(d->on_destruct));
    if (key == "on_timer") return present(bool(d->on_timer));
    if (key == "on_punch") return present(bool(d->on_punch));
    if (key == "on_dig") return present(bool(d->on_dig));
    if (key == "can_dig") return present(bool(d->can_dig));
    if (key == "on_blast") return present(bool(d->on_blast));
    if (key == "on_rotate") return present(bool(d->on_rotate));
    if (key == "after_place_node") return present(bool(d->after_place_node));
    return d->field(key);
}

Bot& Orvik::floating(Bot& bot, bool on) {
    engine::ObjectRef obj = bot.object;
    if (on) {
        bot.floating = 1;
        obj.set_acceleration({0, 0, 0});
        Vec3 v = obj.get_velocity().value_or(Vec3{});
        v.y = v.y < 0 ? v.y * 0.1 : 0;
        obj.set_velocity(v);
        bot.path.clear();
    } else {
        bot.floating = 0;
        obj.set_acceleration({0, -gravity, 0});
        obj.set_velocity({0, -5, 0});
    }
    return bot;
}

namespace {

engine::ToolCapabilities fleshy(double damage) {
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 1;
    caps.damage_groups["fleshy"] = int(std::clamp(damage, -1e9, 1e9));
    return caps;
}

}  // namespace

// The bot may be removed by its own punch: it is freed only once the caller's callbacks return.
Bot& Orvik::die(Bot& bot) {
    engine::Objects::CallbackScope scope(game.objects());
    bot.hp = 0;
    bot.object.set_hp(0);
    bot.object.punch(bot.object, 1, fleshy(bot.hp_max));
    return bot;
}

Bot& Orvik::kill(Bot& bot) {
    engine::Objects::CallbackScope scope(game.objects());
    bot.destroy = 1;
    bot.hp = 0;
    bot.object.set_hp(0);
    bot.object.punch(bot.object, 1, fleshy(9000));
    return bot;
}

int Orvik::random(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return game.random().next(0, 1);
    a = std::clamp(std::floor(a), -2e9, 2e9);
    b = std::clamp(std::floor(b), -2e9, 2e9);
    if (a >= b) return int(a);
    return game.random().next(int(a), int(b));
}

Bot* Orvik::is_bot(engine::ObjectRef obj) { return obj.entity_as<Bot>(); }

std::string Orvik::get_bot_name(engine::ObjectRef obj) {
    Bot* b = is_bot(obj);
    return b ? b->botname : std::string();
}

bool Orvik::same_bot(const Bot& bot, engine::ObjectRef obj) {
    Bot* b = is_bot(obj);
    return b && b->botname == bot.botname;
}

engine::ObjectRef Orvik::get_bot_by_name(const std::string& name) const {
    for (engine::ObjectRef obj : active)
        if (Bot* b = is_bot(obj); b && b->botname == name) return obj;
    return {};
}

double Orvik::gethp(engine::ObjectRef obj, bool even_dead) {
    const std::optional<engine::ObjectState> st = obj.state();
    return st ? gethp(*st, even_dead) : 0;
}

double Orvik::gethp(const engine::ObjectState& st, bool even_dead) {
    double hp = st.hp;
    if (const engine::Entity* e = st.entity) {
        if (!even_dead && e->field("dead").truthy()) return 0;
        if (auto h = e->field("health").number()) hp = *h;
        if (auto h = e->field("hp").number()) hp = *h;
        return hp;
    }
    return st.player ? hp : 0;
}

void Orvik::show_name(Bot& bot) {
    if (bot.namecolor.empty())
        bot.object.set_nametag_attributes(std::string(), "");
    else
        bot.object.set_nametag_attributes(bot.botname, "#" + bot.namecolor);
}

Bot& Orvik::showtext(Bot& bot, const std::string& text, const std::string& color) {
    const int token = random(0, 1000);
    bot.delstatus = token;
    bot.object.set_nametag_attributes(text, "#" + color);
    engine::ObjectRef obj = bot.object;
    game.scheduler().after(1.5, [this, obj, token] {
        if (Bot* b = is_bot(obj); b && b->delstatus == token) show_name(*b);
    });
    return bot;
}

Bot& Orvik::showhp(Bot& bot, bool positive) {
    const std::string text =
        std::to_string(bot.object.get_hp().value_or(0)) + " / " + std::to_string(bot.hp_max);
    return showtext(bot, text, positive ? "00ff00" : "ff0000");
}

Bot& Orvik::showstatus(Bot& bot, const std::string& text, int color) {
    static const char* const colors[] = {"ff0000", "0000ff", "00ff00", "ffff00"};
    if (!status || color < 1 || color > 4) return bot;
    bot.object.set_nametag_attributes(text, std::string("#") + colors[color - 1]);
    game.log().info("orvik", bot.botname + ": " + text);
    const int token = random(0, 50);
    bot.delstatus = token;
    engine::ObjectRef obj = bot.object;
    game.scheduler().after(2, [this, obj, token] {
        if (Bot* b = is_bot(obj); b && b->delstatus == token) show_name(*b);
    });
    return bot;
}

// --- relation memory -----------------------------------------------------------------------------

std::string Orvik::object_name(engine::ObjectRef obj) {
    if (!obj.valid()) return {};
    if (obj.is_player()) return obj.get_player_name();
    if (Bot* b = is_bot(obj); b && !b->botname.empty()) return b->botname;
    return obj.get_entity_name();
}

void Orvik::known(Bot& bot, engine::ObjectRef obj, const std::string& relation) {
    const std::string name = object_name(obj);
    if (name.empty()) return;
    if (relation.empty())
        bot.known.erase(name);
    else
        bot.known[name] = relation;
}

std::string Orvik::getknown(const Bot& bot, engine::ObjectRef obj) const {
    auto it = bot.known.find(object_name(obj));
    return it == bot.known.end() ? std::string() : it->second;
}

// The comparing form of getknown.
bool Orvik::getknown(const Bot& bot, engine::ObjectRef obj, const std::string& relation) const {
    auto it = bot.known.find(object_name(obj));
    return it != bot.known.end() && it->second == relation;
}

void load_base(engine::Game&, Orvik&) {}

}  // namespace orvik
