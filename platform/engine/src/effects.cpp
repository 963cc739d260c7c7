/*
 * Keeps a record of sounds, particles, spawners and nametags as entries in a bounded journal, with
 * running totals per kind. Requests are validated first, then passed to record, which stamps the
 * game time. Looping sounds and particle spawners also stay in maps of live effects, so they can
 * be stopped by id or when their object or player goes away. Ending one builds the journal entry
 * from the map, erases it there and then records it.
 */
#include "engine/effects.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"

namespace engine {

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Effects::Effects(Game& game) : game_(game) {
    // The callback captures this, so the object has to stay at the same address for as long as the
    // callback can run.
    game_.players().register_on_leaveplayer([this](Player& p) { player_left(p.name()); });
}

// Totals in counts_ keep growing while the journal drops its oldest entries. If kJournalSize were
// 3, five particles would leave a count of 5 and three journal entries.
void Effects::record(Effect e) {
    e.time = game_.game_time();
    ++counts_[e.kind];
    journal_.push_back(std::move(e));
    while (journal_.size() > kJournalSize) journal_.pop_front();
}

// Returns kNoSound for a refused sound and also for an ephemeral one that was recorded, so that
// value alone doesn't mean failure.
SoundHandle Effects::sound_play(const SoundSpec& spec, const SoundParams& params, bool ephemeral) {
    if (spec.name.empty()) {
        game_.log().verbose("effects", "Sound without a name not played");
        return kNoSound;
    }
    double gain = spec.gain * params.gain;
    // The product of both gains is tested, so two finite gains that overflow when multiplied are
    // refused too. An infinite hearing distance is accepted, while NaN and negative distances are
    // not.
    bool bad = !std::isfinite(gain) || gain < 0 || !std::isfinite(spec.pitch) || !std::isfinite(params.pitch) ||
               !std::isfinite(params.fade) || std::isnan(params.max_hear_distance) ||
               params.max_hear_distance < 0 || (params.pos && !finite(*params.pos));
    if (bad) {
        game_.log().warning("effects", "Sound \"" + spec.name + "\" refused: a gain, pitch, distance or position is not valid");
        return kNoSound;
    }
    Effect e;
    e.kind = "sound";
    e.name = spec.name;
    e.pos = params.pos.value_or(Vec3{});
    e.object = params.object;
    e.player = params.to_player;
    e.gain = gain;
    e.loop = params.loop && !ephemeral;
    // Every non-ephemeral sound uses up a handle, looping or not. sound_stop relies on this to
    // tell handles that were given out from ones that were not.
    SoundHandle h = ephemeral ? kNoSound : next_sound_++;
    e.id = h;
    // A looping sound that nobody can stop would play for ever.
    if (e.loop) sounds_[h] = Playing{spec.name, params.object, params.to_player};
    record(std::move(e));
    return h;
}

// Ends a tracked looping sound; an unknown handle does nothing. The details are copied into the
// entry before the erase, because the iterator is invalid after it.
void Effects::stop(SoundHandle handle, const char* why) {
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return;
    Effect e;
    e.kind = "sound_stop";
    e.name = it->second.name;
    e.id = handle;
    e.object = it->second.object;
    e.player = it->second.player;
    sounds_.erase(it);
    record(std::move(e));
    game_.log().verbose("effects", std::string("Sound stopped: ") + why);
}

void Effects::sound_stop(SoundHandle handle) {
    // Handles at or past next_sound_ have not been given out yet, so they leave no trace in the
    // journal.
    if (handle <= 0 || handle >= next_sound_) return;
    if (!sounds_.count(handle)) {
        // A sound that already ended: still recorded, so a test sees the stop was asked for.
        Effect e;
        e.kind = "sound_stop";
        e.id = handle;
        record(std::move(e));
        return;
    }
    stop(handle, "by handle");
}

// A target gain of zero or less ends a looping sound at once, whatever the step. A positive target
// leaves the sound playing.
void Effects::sound_fade(SoundHandle handle, double step, double gain) {
    if (!std::isfinite(step) || !std::isfinite(gain)) return;
    if (gain <= 0) stop(handle, "faded out");
}

// True for looping sounds only, since one-shot sounds are not entered in sounds_.
bool Effects::sound_playing(SoundHandle handle) const { return sounds_.count(handle) != 0; }

void Effects::add_particle(const ParticleDef& def) {
    if (!finite(def.pos) || !finite(def.velocity) || !finite(def.acceleration) || !std::isfinite(def.size) ||
        !std::isfinite(def.expirationtime)) {
        game_.log().warning("effects", "Particle \"" + def.texture + "\" refused: a number is not finite");
        return;
    }
    Effect e;
    e.kind = "particle";
    e.name = def.texture;
    e.pos = def.pos;
    e.player = def.playername;
    record(std::move(e));
}

int Effects::add_particlespawner(const ParticleSpawnerDef& d) {
    bool bad = d.amount < 0 || !std::isfinite(d.time) || d.time < 0 || !finite(d.minpos) || !finite(d.maxpos) ||
               !finite(d.minvel) || !finite(d.maxvel) || !finite(d.minacc) || !finite(d.maxacc) ||
               !std::isfinite(d.minexptime) || !std::isfinite(d.maxexptime) || !std::isfinite(d.minsize) ||
               !std::isfinite(d.maxsize);
    if (bad) {
        game_.log().warning("effects", "Particle spawner \"" + d.texture + "\" refused: a negative amount or time, or a number that is not finite");
        return kNoSpawner;
    }
    // Spawners whose time has run out are swept only when the map reaches prune_at_, which keeps
    // the cost per add low. With 100 left after a sweep the next one comes at 200; with 10 left it
    // comes at 64. Swept entries get no spawner_removed record.
    if (spawners_.size() >= prune_at_) {
        double now = game_.game_time();
        std::erase_if(spawners_, [now](const auto& kv) { return kv.second.ends >= 0 && now >= kv.second.ends; });
        prune_at_ = std::max<size_t>(64, spawners_.size() * 2);
    }
    int id = next_spawner_++;
    // An end of -1 marks a spawner without a time limit, so every expiry test checks for ends >= 0
    // first.
    spawners_[id] = Spawner{d, d.time > 0 ? game_.game_time() + d.time : -1.0};
    Effect e;
    e.kind = "spawner";
    e.name = d.texture;
    // The journal holds one position per effect, so a spawner is entered at the middle of its box.
    e.pos = (d.minpos + d.maxpos) * 0.5;
    e.id = id;
    e.object = d.attached;
    e.player = d.playername;
    record(std::move(e));
    return id;
}

// Also records the removal of a spawner that has run out but has not been swept yet, because it
// looks in the map and not at the end time.
void Effects::remove_spawner(int id) {
    auto it = spawners_.find(id);
    if (it == spawners_.end()) return;
    Effect e;
    e.kind = "spawner_removed";
    e.name = it->second.def.texture;
    e.pos = (it->second.def.minpos + it->second.def.maxpos) * 0.5;
    e.id = id;
    e.object = it->second.def.attached;
    e.player = it->second.def.playername;
    spawners_.erase(it);
    record(std::move(e));
}

void Effects::delete_particlespawner(int id) {
    auto it = spawners_.find(id);
    if (it == spawners_.end()) {
        game_.log().verbose("effects", "No particle spawner " + std::to_string(id) + " to delete");
        return;
    }
    remove_spawner(id);
}

bool Effects::spawner_active(int id) const { return spawner(id) != nullptr; }

// A spawner past its end counts as gone even while it is still in the map. The pointer refers to
// the map entry, so it must not be kept past a removal or a sweep.
const ParticleSpawnerDef* Effects::spawner(int id) const {
    auto it = spawners_.find(id);
    if (it == spawners_.end()) return nullptr;
    if (it->second.ends >= 0 && game_.game_time() >= it->second.ends) return nullptr;
    return &it->second.def;
}

// Asks spawner() about each entry instead of using the map size, which would include expired ones.
size_t Effects::spawners_active() const {
    size_t n = 0;
    for (auto& [id, s] : spawners_)
        if (spawner(id)) ++n;
    return n;
}

void Effects::record_nametag(uint32_t object, const std::string& text, const std::string& color, Vec3 pos) {
    Effect e;
    e.kind = "nametag";
    e.name = text;
    e.pos = pos;
    e.object = object;
    e.color = color;
    record(std::move(e));
}

void Effects::object_removed(uint32_t object) {
    // Without this, an id of 0 would match every sound and spawner stored with object 0 and end
    // them all.
    if (object == 0) return;
    // The handles are collected first because stop erases from the map being walked. The spawners
    // below, and both loops in player_left, follow the same pattern.
    std::vector<SoundHandle> sounds;
    for (auto& [h, s] : sounds_)
        if (s.object == object) sounds.push_back(h);
    for (auto h : sounds) stop(h, "its object went");
    std::vector<int> spawners;
    for (auto& [id, s] : spawners_)
        if (s.def.attached == object) spawners.push_back(id);
    for (int id : spawners) remove_spawner(id);
}

void Effects::player_left(const std::string& player) {
    // An empty name would match the entries that were stored without a player.
    if (player.empty()) return;
    std::vector<SoundHandle> sounds;
    for (auto& [h, s] : sounds_)
        if (s.player == player) sounds.push_back(h);
    for (auto h : sounds) stop(h, "its player left");
    std::vector<int> spawners;
    for (auto& [id, s] : spawners_)
        if (s.def.playername == player) spawners.push_back(id);
    for (int id : spawners) remove_spawner(id);
}

size_t Effects::count(const std::string& kind) const {
    auto it = counts_.find(kind);
    return it == counts_.end() ? 0 : it->second;
}

// Sees only what is still in the journal, unlike count. An empty name matches entries of any name.
size_t Effects::journal_count(const std::string& kind, const std::string& name) const {
    size_t n = 0;
    for (auto& e : journal_)
        if (e.kind == kind && (name.empty() || e.name == name)) ++n;
    return n;
}

}  // namespace engine
