/*
 * Keeps the connected players of a game: joining, leaving, stored state, privileges, punches,
 * death, respawn and timed harm from nodes. Joining creates the world object, restores saved state
 * into it, registers the player and only then runs callbacks; leaving runs callbacks first, then
 * saves and removes. players_ owns the Player objects while order_ lists the same pointers in join
 * order, so both must change together. Position, yaw and hp live in the world object; pitch,
 * breath, wield index and inventory live in Player. Callbacks may remove a player, so code that
 * goes on using one afterwards looks it up by name again.
 */
#include "engine/players.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "engine/value.hpp"

namespace engine {

namespace {

constexpr const char* kPlayersNs = "players";
constexpr const char* kDamagedNs = "players_damaged";
constexpr const char* kAuthNs = "auth";

// Text of nothing but whitespace ends with a equal to b and gives an empty string. The casts are
// needed because isspace is undefined for negative char values.
std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// Empty pieces and duplicates vanish: "interact, shout,,interact" gives the two names interact and
// shout.
std::set<std::string> split_privs(std::string_view text) {
    std::set<std::string> out;
    size_t start = 0;
    // The bound is inclusive, so a trailing comma or empty text gets one last empty piece; start
    // then moves past the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string p = trim(text.substr(start, end - start));
        if (!p.empty()) out.insert(p);
        start = end + 1;
    }
    return out;
}

// The text reads back through split_privs to the same set as long as names are not empty and hold
// no comma or outer whitespace. The set's order makes the result sorted.
std::string join_privs(const std::set<std::string>& privs) {
    std::string out;
    for (const auto& p : privs) {
        if (!out.empty()) out += ",";
        out += p;
    }
    return out;
}

// The box starts at y 0, so a player's position is the point at its feet, with the body reaching
// 1.77 above it. damage_step uses eye_height to find the node around the head.
ObjectProperties player_properties() {
    ObjectProperties p;
    p.hp_max = 20;
    p.breath_max = 10;
    p.physical = true;
    p.collisionbox = {-0.3, 0.0, -0.3, 0.3, 1.77, 0.3};
    p.selectionbox = Box{-0.3, 0.0, -0.3, 0.3, 1.77, 0.3};
    p.visual = "mesh";
    p.mesh = "character.b3d";
    p.textures = {"character.png"};
    p.makes_footstep_sound = true;
    p.stepheight = 0.6;
    p.eye_height = 1.625;
    return p;
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The lists every player has, also after loading an inventory saved without some of them.
void ensure_lists(Inventory& inv) {
    // Only missing lists are created, so a loaded list keeps its stored size. Nine craft slots
    // with width 3 make a 3 by 3 grid.
    const std::pair<const char*, int> lists[] = {
        {"main", Player::kMainSize}, {"craft", 9}, {"craftpreview", 1}, {"craftresult", 1}};
    for (const auto& [name, size] : lists)
        if (!inv.has_list(name)) inv.set_size(name, size);
    // Width 0 counts as not set; another stored width is kept.
    if (inv.get_width("craft") == 0) inv.set_width("craft", 3);
}

}  // namespace

// --- Player ---------------------------------------------------------------------------------------

Player::Player(Players& players, std::string name)
    : name_(std::move(name)), inventory_(&players.game().registry()) {
    ensure_lists(inventory_);
}

// This getter and the similar ones below fall back to zero when the object reference yields no
// value.
Vec3 Player::get_pos() const {
    return object_.get_pos().value_or(Vec3{});
}
Vec3 Player::get_velocity() const {
    return object_.get_velocity().value_or(Vec3{});
}
double Player::get_look_horizontal() const {
    return object_.get_yaw().value_or(0);
}
void Player::set_look_horizontal(double r) {
    if (std::isfinite(r)) object_.set_yaw(r);
}
void Player::set_look_vertical(double r) {
    // The finite check must come first, since clamp lets NaN through. Pitch stops at straight up
    // or down: 2.0 becomes about 1.571.
    if (std::isfinite(r)) look_vertical_ = std::clamp(r, -std::numbers::pi / 2, std::numbers::pi / 2);
}
Vec3 Player::get_look_dir() const {
    return look_dir(get_look_horizontal(), look_vertical_);
}

// The wield index counts from 1 straight into "main", so the hotbar is the first kHotbarSize slots
// of that list.
ItemStack Player::get_wielded_item() const {
    return inventory_.get_stack("main", wield_index_);
}
bool Player::set_wielded_item(const ItemStack& item) {
    return inventory_.set_stack("main", wield_index_, item);
}

bool Player::set_wield_index(int index) {
    // An index out of range leaves the current selection as it was.
    if (index < 1 || index > kHotbarSize) return false;
    wield_index_ = index;
    return true;
}

// A player without an object reads as 0 hp, the same as a dead one.
int Player::get_hp() const {
    return object_.get_hp().value_or(0);
}
void Player::set_hp(int hp) {
    object_.set_hp(hp);
}

void Player::set_breath(int breath) {
    auto props = object_.get_properties();
    int max = props ? props->breath_max : 10;
    // The inner max keeps the upper bound from dropping below 0, because clamp is undefined when
    // its bounds are reversed.
    breath_ = std::clamp(breath, 0, std::max(max, 0));
}

// Both offsets are taken or neither, so one bad vector cannot leave a half-applied change.
void Player::set_eye_offset(Vec3 first, Vec3 third) {
    if (!finite(first) || !finite(third)) return;
    eye_first_ = first;
    eye_third_ = third;
}

// --- Players --------------------------------------------------------------------------------------

Players::Players(Game& game) : game_(game) {
    const std::pair<const char*, const char*> builtin[] = {
        {"interact", "Can interact with things and modify the world"},
        {"shout", "Can speak in chat"},
        {"fly", "Can use fly mode"},
        {"fast", "Can use fast mode"},
        {"noclip", "Can fly through solid nodes with both fly and noclip"},
        {"give", "Can use /give and /giveme"},
        {"settime", "Can set the time of day using /time"},
        {"privs", "Can modify privileges"},
        {"basic_privs", "Can modify interact and shout privileges"},
        {"server", "Can do server maintenance stuff"},
        {"protection_bypass", "Can bypass node protection in the world"},
        {"teleport", "Can teleport self"},
        {"bring", "Can teleport other players"},
        {"home", "Can use /sethome and /home"},
        {"debug", "Can enable wireframe"},
        {"kick", "Can kick players"},
        {"ban", "Can ban and unban players"},
        {"password", "Can use /setpassword and /clearpassword"},
        {"rollback", "Can use the rollback functionality"},
    };
    // These go straight into the map before anything else can register, so a later
    // register_privilege with one of these names is refused.
    for (const auto& [name, desc] : builtin) privileges_[name] = PrivilegeDef{desc, true, true};
}

Players::~Players() = default;

// The length is counted in bytes. An accepted name also serves as the storage key for the player
// record and the privileges.
bool Players::valid_name(std::string_view name) {
    if (name.empty() || name.size() > 20) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// Gives null for a player who is not connected. Comparing the result with an earlier pointer is
// how the code below detects that a callback removed the player.
Player* Players::get(const std::string& name) const {
    auto it = players_.find(name);
    return it == players_.end() ? nullptr : it->second.get();
}

ObjectRef Players::get_player_by_name(const std::string& name) const {
    Player* p = get(name);
    return p ? p->object() : ObjectRef();
}

std::vector<ObjectRef> Players::connected() const {
    std::vector<ObjectRef> out;
    for (Player* p : order_) out.push_back(p->object());
    return out;
}

std::vector<Player*> Players::players() const {
    // The caller gets a copy of the list, which joins and leaves do not disturb, but a pointer in
    // it goes stale once its player leaves.
    return order_;
}

std::string Players::singleplayer_name() const {
    return game_.settings().get_or("name", "singleplayer");
}

// Joining twice returns the existing object without running callbacks again. The result is an
// empty reference if the name is refused or a callback removes the player.
ObjectRef Players::join(const std::string& name) {
    if (!valid_name(name)) {
        game_.log().warning(
            "", "Player name \"" + name + "\" is not 1 to 20 letters, digits, \"_\" or \"-\"; refused");
        return {};
    }
    if (Player* p = get(name)) return p->object();

    auto owned = std::make_unique<Player>(*this, name);
    Player& p = *owned;
    bool found = false;
    // The object first, so the restored state has somewhere to go.
    p.object_ = game_.objects().add_player_object(&p, {}, player_properties());
    restore(p, found);
    // A new player, or one whose record could not be read, has no restored position and needs a
    // spawn point.
    if (!found) p.object_.set_pos(spawn_point());
    // Registration has to come before the callbacks, because they and the checks between them find
    // the player through get().
    players_[name] = std::move(owned);
    order_.push_back(&p);

    load_privs(name);
    auto& privs = privs_[name];
    // Defaults need both conditions: a returning player whose privileges were all revoked does not
    // get them back, and one with a lost record keeps the privileges stored separately.
    if (!found && privs.empty()) {
        privs = split_privs(game_.settings().get_or("default_privs", "interact, shout"));
    }
    // This runs at each join, so the player with this name regains such privileges even after a
    // revoke, and gains ones registered since the last visit.
    if (name == singleplayer_name())
        for (const auto& [priv, def] : privileges_)
            if (def.give_to_singleplayer || def.give_to_admin) privs.insert(priv);
    save_privs(name);
    game_.log().action("", name + " joins the game");

    // The copy stays valid even if name refers to a string that goes away when a callback removes
    // the player.
    std::string keep = name;
    if (!found)
        for (auto& fn : on_newplayer_) {
            // An earlier callback may have removed the player, so the pointer is fetched anew;
            // when it is gone, the remaining callbacks are skipped.
            Player* cur = get(keep);
            if (!cur) return {};
            fn(*cur);
        }
    for (auto& fn : on_joinplayer_) {
        Player* cur = get(keep);
        if (!cur) return {};
        fn(*cur);
    }
    return get_player_by_name(keep);
}

// False means the player was not connected. True means it is gone afterwards, even if a nested
// call made by a callback did the removal.
bool Players::leave(const std::string& name) {
    Player* p = get(name);
    if (!p) return false;
    // Callbacks run while the player is still registered and has its object, so changes they make
    // are included in the save below.
    for (auto& fn : on_leaveplayer_) {
        if (get(name) != p) return true;  // it left inside a callback
        fn(*p);
    }
    if (get(name) != p) return true;
    save(*p);
    game_.log().action("", name + " leaves the game");
    uint32_t id = p->object_.id();
    order_.erase(std::remove(order_.begin(), order_.end(), p), order_.end());
    // Holding the Player in a local keeps it alive until its object, which was given a pointer to
    // it, has been removed.
    auto owned = std::move(players_[name]);
    players_.erase(name);
    game_.objects().remove_player_object(id);
    return true;
}

// Tries the static setting, then dry generated ground near the origin, then any standing room in
// the origin column, and at last the zero position.
Vec3 Players::spawn_point() {
    Settings& s = game_.settings();
    if (auto sp = s.get("static_spawnpoint")) {
        std::string t = *sp;
        // Brackets become spaces, so "(1, 2, 3)" is read like "1, 2, 3".
        std::replace(t.begin(), t.end(), '(', ' ');
        std::replace(t.begin(), t.end(), ')', ' ');
        std::vector<double> v;
        size_t start = 0;
        bool ok = true;
        while (ok && start <= t.size()) {
            size_t end = t.find(',', start);
            if (end == std::string::npos) end = t.size();
            auto n = parse_number(std::string_view(t).substr(start, end - start));
            if (n && std::isfinite(*n))
                v.push_back(*n);
            else
                ok = false;
            start = end + 1;
        }
        // Exactly three finite numbers are required; "1, 2" or "1, 2, 3, 4" ends in the warning
        // and the search goes on.
        if (ok && v.size() == 3) return {v[0], v[1], v[2]};
        game_.log().warning("", "Setting \"static_spawnpoint\" \"" + *sp + "\" is not \"x, y, z\"; ignored");
    }
    if (auto p = ground_spawn()) return *p;
    // The scan starts at 189 because standing room is checked up to two nodes higher, at 191, the
    // top of the loaded area. Here liquid is accepted, as a last resort.
    game_.map().emerge_area({0, -64, 0}, {0, 191, 0});
    if (auto p = stand_in_column(0, 0, 189, -64, false)) return *p;
    return {};
}

// Scans downwards and returns the highest walkable node with two free nodes above it. Nodes are
// centred on whole coordinates, so ground at y 4 puts the feet at 4.5. The caller must have loaded
// the column from bottom to top + 2, since an unloaded node counts as neither walkable nor free.
std::optional<Vec3> Players::stand_in_column(int x, int z, int top, int bottom, bool dry_only) {
    Map& map = game_.map();
    const Registry& reg = game_.registry();
    auto walkable = [&](int y) {
        MapNode n = map.get_raw({x, y, z});
        return n.content != CONTENT_IGNORE && reg.node_by_id(n.content).walkable;
    };
    auto free = [&](int y) {
        MapNode n = map.get_raw({x, y, z});
        if (n.content == CONTENT_IGNORE) return false;
        const NodeDef& d = reg.node_by_id(n.content);
        // With dry_only, a node that can drown or hurt is not free even though a body fits in it.
        return !d.walkable && (!dry_only || (d.drowning <= 0 && d.damage_per_second <= 0));
    };
    for (int y = top; y >= bottom; --y)
        if (walkable(y) && free(y + 1) && free(y + 2)) return Vec3{double(x), y + 0.5, double(z)};
    return std::nullopt;
}

// Searches outwards from the origin in square rings, kSpawnStep nodes apart, and remembers the
// first column that works.
std::optional<Vec3> Players::ground_spawn() {
    Map& map = game_.map();
    if (!map.has_generator()) return std::nullopt;
    Mapgen& mapgen = game_.mapgen();
    int checks = 0;
    // The generator's ground is before decorations: snow dust lies one node above it, and the
    // map may have changed since.
    auto check = [&](int x, int z) -> std::optional<Vec3> {
        auto guess = mapgen.get_spawn_level(x, z);
        if (!guess) return std::nullopt;
        // Columns the generator rejects cost no map loading and are not counted; the limit applies
        // to those that need an area emerged.
        ++checks;
        int ground = int(std::floor(guess->y));
        // With ground at 20 and water well below, nodes 22 down to 12 are scanned and loaded up to
        // 24. The scan does not go under water level, and the max for top keeps the range from
        // being empty when the ground lies far below water.
        int bottom = std::max(Mapgen::kWaterLevel, ground - 8);
        int top = std::max(bottom, ground + 2);
        map.emerge_area({double(x), double(bottom), double(z)}, {double(x), double(top + 2), double(z)});
        return stand_in_column(x, z, top, bottom, true);
    };
    // The remembered column goes first so the spawn point stays put, but it is checked again in
    // case it has been built over or dug away.
    if (spawn_column_)
        if (auto p = check(spawn_column_->first, spawn_column_->second)) return p;
    // The retry of the remembered column does not use up part of the search limit.
    checks = 0;
    // Rows at j = -ring and j = ring are walked in full, the others only at their two ends. Ring 2
    // thus visits 5 + 5 + 3 * 2 = 16 columns. Ring 0 falls under the full-row case, which gives
    // step 1; a step of 2 * ring would be 0 and never end.
    for (int ring = 0; ring * kSpawnStep <= kSpawnSearchRadius && checks < kSpawnMaxChecks; ++ring)
        for (int j = -ring; j <= ring && checks < kSpawnMaxChecks; ++j)
            for (int i = -ring; i <= ring && checks < kSpawnMaxChecks; i += (std::abs(j) == ring ? 1 : 2 * ring)) {
                int x = i * kSpawnStep, z = j * kSpawnStep;
                if (auto p = check(x, z)) {
                    spawn_column_ = {x, z};
                    return p;
                }
            }
    if (checks >= kSpawnMaxChecks)
        game_.log().warning("", "No dry ground found near the origin for the spawn point");
    else
        game_.log().warning("", "No ground above water within " + std::to_string(kSpawnSearchRadius) +
                                    " nodes of the origin for the spawn point");
    return std::nullopt;
}

// --- saving ---------------------------------------------------------------------------------------

void Players::save(Player& p) {
    // Without an object there is no position or hp to write, so the record stored earlier is left
    // alone.
    ServerObject* o = p.object_.record();
    if (!o) return;
    auto t = Table::make();
    t->set("pos", o->pos);
    t->set("look_horizontal", o->rotation.y);
    t->set("look_vertical", p.look_vertical_);
    t->set("hp", o->hp);
    t->set("breath", p.breath_);
    t->set("wield_index", p.wield_index_);
    t->set("inventory", p.inventory_.serialize());
    auto meta = Table::make();
    for (const auto& [k, v] : p.meta_.fields()) meta->set(k, v);
    t->set("meta", meta);
    // The player is one record under its name; privileges are stored apart from it, so they
    // survive a damaged player record.
    game_.storage().put(kPlayersNs, p.name_, serialize(Value(t)));
    save_privs(p.name_);
}

// Needs p.object_ to exist already, as join() arranges. found ends up true only if the record has
// a finite position; other fields fall back to defaults when absent.
void Players::restore(Player& p, bool& found) {
    found = false;
    auto blob = game_.storage().get(kPlayersNs, p.name_);
    if (!blob) return;
    found = true;
    std::string err;
    auto v = deserialize(*blob, &err);
    const Table* t = v ? v->table() : nullptr;
    auto pos = t ? t->get("pos").as_vec() : std::nullopt;
    if (!t || !pos || !finite(*pos)) {
        // Kept aside, so the next save does not destroy what could still be mended.
        std::string key = game_.storage().keep_aside(kDamagedNs, p.name_, *blob);
        game_.log().error("", "Saved player \"" + p.name_ + "\" cannot be read; kept aside in \"" +
                                  kDamagedNs + "\" as \"" + key + "\", the player starts afresh");
        found = false;
        return;
    }
    ServerObject* o = p.object_.record();
    game_.objects().set_position(*o, *pos);
    double lh = t->get("look_horizontal").as_number(0);
    o->rotation.y = std::isfinite(lh) ? lh : 0;
    p.set_look_vertical(t->get("look_vertical").as_number(0));
    // Missing hp means full health, and a stored value is limited to the current maximum: 35
    // becomes 20 with the properties set at join.
    o->hp = std::clamp(t->get("hp").as_int(o->props.hp_max), 0, o->props.hp_max);
    // Saved dead, it joins dead and waits for its respawn like any dead player.
    p.dead_ = o->hp == 0;
    p.set_breath(t->get("breath").as_int(o->props.breath_max));
    // An index outside the hotbar is refused by the setter and leaves the initial one in place.
    p.set_wield_index(t->get("wield_index").as_int(1));
    // What can be read of a damaged inventory is used; the whole record is kept aside, since the
    // next save writes only that.
    std::string damage;
    // A missing or empty inventory is not damage. Text that fails to deserialize is salvaged, and
    // a value of another type is only reported, leaving the lists as they were.
    Value inv = t->get("inventory");
    if (const std::string* text = inv.string(); text && !text->empty() && !p.inventory_.deserialize(*text, &damage))
        p.inventory_.salvage(*text, nullptr);
    else if (!inv.is_nil() && !inv.is_string())
        damage = "not an inventory text";
    if (!damage.empty()) {
        std::string key = game_.storage().keep_aside(kDamagedNs, p.name_, *blob);
        game_.log().error("", "Saved inventory of \"" + p.name_ + "\" is damaged (" + damage +
                                  "); what could be read is used, the whole saved record is kept in \"" +
                                  kDamagedNs + "\" as \"" + key + "\"");
    }
    ensure_lists(p.inventory_);
    if (const Table* meta = t->get("meta").table())
        for (const auto& [k, val] : *meta)
            if (k.is_string()) p.meta_.set_string(*k.string(), val.as_string());
}

void Players::save_all() {
    for (Player* p : order_) save(*p);
}

// --- privileges -----------------------------------------------------------------------------------

bool Players::register_privilege(const std::string& name, PrivilegeDef def) {
    // Privileges are stored as comma-separated, trimmed text, so a name like "a,b" would come back
    // as two privileges.
    if (name.empty() || name.find(',') != std::string::npos ||
        std::any_of(name.begin(), name.end(),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
        game_.log().warning("", "Privilege name \"" + name + "\" is not usable; not registered");
        return false;
    }
    if (privileges_.count(name)) {
        game_.log().warning("",
                            "Privilege \"" + name + "\" is already registered; the first definition stays");
        return false;
    }
    privileges_[name] = std::move(def);
    return true;
}

// Reads storage only the first time a name is asked for, also for players who are not connected. A
// name without stored text is cached as an empty set.
void Players::load_privs(const std::string& name) const {
    if (privs_.count(name)) return;
    auto text = game_.storage().get(kAuthNs, name);
    privs_[name] = text ? split_privs(*text) : std::set<std::string>{};
}

void Players::save_privs(const std::string& name) {
    auto it = privs_.find(name);
    // Nothing loaded means nothing changed, so the stored text stays as it is instead of being
    // overwritten with an empty one.
    if (it == privs_.end()) return;
    game_.storage().put(kAuthNs, name, join_privs(it->second));
}

std::set<std::string> Players::get_player_privs(const std::string& name) const {
    if (!valid_name(name)) return {};
    load_privs(name);
    return privs_[name];
}

bool Players::set_player_privs(const std::string& name, const std::set<std::string>& privs) {
    if (!valid_name(name)) return false;
    // The old set is replaced as a whole, so it need not be loaded first; later lookups find this
    // cached entry.
    privs_[name] = privs;
    save_privs(name);
    return true;
}

bool Players::grant(const std::string& name, const std::string& priv) {
    if (!valid_name(name) || priv.empty()) return false;
    load_privs(name);
    privs_[name].insert(priv);
    save_privs(name);
    return true;
}

// The result tells whether the player held the privilege, not whether the name was accepted.
bool Players::revoke(const std::string& name, const std::string& priv) {
    if (!valid_name(name)) return false;
    load_privs(name);
    bool had = privs_[name].erase(priv) > 0;
    save_privs(name);
    return had;
}

bool Players::has_priv(const std::string& name, const std::string& priv) const {
    if (!valid_name(name)) return false;
    load_privs(name);
    return privs_[name].count(priv) != 0;
}

// Goes through the whole list instead of stopping at the first gap, so missing names the absent
// privileges in the order asked.
PrivCheck Players::check_player_privs(const std::string& name, const std::vector<std::string>& privs) const {
    PrivCheck r;
    for (const auto& p : privs)
        if (!has_priv(name, p)) {
            r.ok = false;
            r.missing.push_back(p);
        }
    return r;
}

// --- health ---------------------------------------------------------------------------------------

void Players::punched(Player& p, ObjectRef hitter, double t, const ToolCapabilities& caps,
                      std::optional<Vec3> dir, int damage) {
    if (p.dead_) return;
    // A callback may destroy p, so the name is copied while p is certain to exist.
    std::string name = p.name_;
    bool handled = false;
    for (auto& fn : on_punchplayer_) {
        if (get(name) != &p) return;
        // The first callback to return true stops the later ones and cancels the built-in damage.
        if (fn(p, hitter, t, caps, dir, damage)) {
            handled = true;
            break;
        }
    }
    // The lookup must come first, as p may no longer exist. Zero or negative damage changes
    // nothing, so a punch cannot heal here.
    if (get(name) != &p || handled || damage <= 0) return;
    ServerObject* o = p.object_.record();
    // A callback may have killed the player itself, which must not lead to a second death.
    if (!o || p.dead_) return;
    o->hp = std::max(0, o->hp - damage);
    if (o->hp == 0) {
        HpChangeReason r;
        r.type = "punch";
        r.object = hitter;
        die(p, r);
    }
}

// Marks the death and tells the callbacks; setting hp to 0 is left to the caller.
void Players::die(Player& p, const HpChangeReason& reason) {
    if (p.dead_) return;
    // Set before the callbacks run, so a nested die() returns at once. dead_time_ restarts because
    // step() measures the respawn delay with it.
    p.dead_ = true;
    p.dead_time_ = 0;
    std::string name = p.name_;
    game_.log().action("", name + " dies");
    for (auto& fn : on_dieplayer_) {
        // Stops once a callback has removed or respawned the player, since the rest would be told
        // of a death that is over.
        if (get(name) != &p || !p.dead_) return;
        fn(p, reason);
    }
}

bool Players::respawn(Player& p) {
    ServerObject* o = p.object_.record();
    if (!p.dead_ || !o) return false;
    std::string name = p.name_;
    p.dead_ = false;
    // At least 1 hp, so that a maximum of 0 does not bring the player back with no health.
    o->hp = std::max(o->props.hp_max, 1);
    p.breath_ = std::max(o->props.breath_max, 0);
    // Time gathered before death does not count. When a death callback respawns the player during
    // damage_step, this also ends the tick loop running there.
    p.damage_timer_ = p.breath_timer_ = 0;
    o->velocity = {};
    game_.log().action("", name + " respawns");
    bool placed = false;
    for (auto& fn : on_respawnplayer_) {
        if (get(name) != &p) return true;
        // fn(p) stands on the left so that it runs even when an earlier callback has already
        // placed the player.
        placed = fn(p) || placed;
    }
    if (get(name) != &p) return true;
    // An attached player is not moved to the spawn point, nor is one that a callback has placed.
    if (!placed && !o->parent) game_.objects().set_position(*o, spawn_point());
    return true;
}

// No value turns automatic respawn off, and 0 respawns at the next step with positive time.
// Negative, infinite and NaN delays are refused and keep the old setting.
bool Players::set_respawn_delay(std::optional<double> seconds) {
    if (seconds && !(std::isfinite(*seconds) && *seconds >= 0)) return false;
    respawn_delay_ = seconds;
    return true;
}

void Players::step(double dtime) {
    // Works on a copy because callbacks can make players join or leave during the loop.
    auto list = order_;
    for (Player* p : list) {
        // Only the pointer value is compared, so a player removed earlier in this step is skipped
        // without being touched.
        if (std::find(order_.begin(), order_.end(), p) == order_.end()) continue;
        if (!p->dead_) {
            damage_step(*p, dtime);
        } else if (respawn_delay_ && dtime > 0) {
            p->dead_time_ += dtime;
            if (p->dead_time_ >= *respawn_delay_ - 1e-9) respawn(*p);
        }
    }
}

void Players::damage_step(Player& p, double dtime) {
    ServerObject* o = p.object_.record();
    // Written as a negation so that a NaN dtime is rejected along with zero and negative ones.
    if (!o || !(dtime > 0)) return;
    Settings& s = game_.settings();
    bool damage = true;
    if (s.exists("enable_damage")) damage = s.get_bool("enable_damage").value_or(true);
    if (!damage || group_rating(o->armor_groups, "immortal") > 0) {
        // Clearing the timers keeps time spent unharmed from counting once damage applies again.
        p.damage_timer_ = p.breath_timer_ = 0;
        return;
    }
    const Map& map = game_.map();
    const Registry& reg = game_.registry();
    // Gives null for a position with no valid node or a node that is not loaded; both callers
    // treat that as harmless.
    auto node_at = [&](double dy) -> const NodeDef* {
        auto np = Map::node_pos(o->pos + Vec3{0, dy, 0});
        if (!np) return nullptr;
        MapNode n = map.get_raw(*np);
        if (n.content == CONTENT_IGNORE) return nullptr;
        return &reg.node_by_id(n.content);
    };
    std::string name = p.name_;
    p.damage_timer_ += dtime;
    // A long step pays for each full second: 2.5 from zero gives two ticks and leaves 0.5. The
    // tolerance is for rounding, as ten steps of 0.1 add up to slightly less than 1.
    while (p.damage_timer_ >= 1.0 - 1e-9) {
        p.damage_timer_ -= 1.0;
        // Probes slightly above the feet, clear of the boundary with the ground: standing on node
        // 4 puts the feet at 4.5 and the probe at 4.6.
        const NodeDef* feet = node_at(0.1);
        const NodeDef* head = node_at(o->props.eye_height);
        int dps = 0;
        std::string cause;
        // The worse node counts, not the sum: 2 at the feet and 4 at the head cost 4 hp. On a tie
        // the feet node is named as the cause.
        for (const NodeDef* d : {feet, head})
            if (d && d->damage_per_second > dps) dps = d->damage_per_second, cause = d->name;
        if (dps > 0) {
            HpChangeReason r;
            r.type = "node_damage";
            r.node = cause;
            int hp = std::max(0, o->hp - dps);
            o->hp = hp;
            if (hp == 0) die(p, r);
            // Death callbacks may have removed the player, so the lookup comes before p is read
            // again.
            if (get(name) != &p || p.dead_) return;
        }
    }
    p.breath_timer_ += dtime;
    while (p.breath_timer_ >= 0.5 - 1e-9) {
        p.breath_timer_ -= 0.5;
        const NodeDef* head = node_at(o->props.eye_height);
        if (head && head->drowning > 0) {
            // Breath runs out before health suffers. With 10 breath and a fresh timer it is gone
            // after 5 seconds, and the first hp are lost at 5.5.
            if (p.breath_ > 0) {
                --p.breath_;
            } else {
                HpChangeReason r;
                r.type = "drown";
                r.node = head->name;
                int hp = std::max(0, o->hp - head->drowning);
                o->hp = hp;
                if (hp == 0) die(p, r);
                if (get(name) != &p || p.dead_) return;
            }
        } else if (p.breath_ < o->props.breath_max) {
            // Recovers at the rate it is lost, one per half second, up to the object's maximum.
            ++p.breath_;
        }
    }
}

}  // namespace engine
