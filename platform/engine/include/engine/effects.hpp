#pragma once
// Effects a headless server records instead of drawing: sounds (with handles), particles and
// particle spawners, name tag changes. Everything lands in a bounded journal that tests and the
// console read, with counts by kind over the whole run.
//
// Sounds: the effective gain is the sound's own gain times the play parameters' gain. A looping sound plays
// until stopped (or until the object it is attached to goes, or the player it is for leaves);
// any other sound ends at once. Ephemeral sounds get no handle (kNoSound) and cannot be stopped.
// Spawners: ids from 1, per run; one with time > 0 ends by itself after that many seconds of game
// time, one with time 0 runs until deleted.
// A sound or spawner with a number that is not finite, a negative gain, amount or time, or an
// empty sound name is refused with a log line (kNoSound / kNoSpawner).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "engine/registry.hpp"
#include "engine/types.hpp"

namespace engine {

using SoundSpec = SimpleSound;  // {name, gain, pitch}: node and item sounds play as they are
using SoundHandle = int;
constexpr SoundHandle kNoSound = -1;
constexpr int kNoSpawner = -1;

struct SoundParams {
    std::optional<Vec3> pos;     // at a position
    uint32_t object = 0;         // on an object (its id; 0 none)
    std::string to_player;       // only this player hears it ("" everyone in range)
    std::string exclude_player;  // everyone but this player
    double gain = 1.0;
    double pitch = 1.0;
    double fade = 0.0;
    double max_hear_distance = 32;
    bool loop = false;
};

struct ParticleDef {
    Vec3 pos, velocity, acceleration;
    double expirationtime = 1;
    double size = 1;
    bool collisiondetection = false;
    bool collision_removal = false;
    bool vertical = false;
    std::string texture;
    std::string playername;  // "" everyone
    int glow = 0;
};

struct ParticleSpawnerDef {
    int amount = 1;
    double time = 1;  // 0: until deleted
    Vec3 minpos, maxpos, minvel, maxvel, minacc, maxacc;
    double minexptime = 1, maxexptime = 1;
    double minsize = 1, maxsize = 1;
    bool collisiondetection = false;
    bool collision_removal = false;
    bool vertical = false;
    std::string texture;
    uint32_t attached = 0;   // object id the positions are relative to; 0 none
    std::string playername;  // "" everyone
    int glow = 0;
};

struct Effect {
    std::string kind;  // "sound", "sound_stop", "particle", "spawner", "spawner_removed", "nametag"
    std::string name;  // sound name, texture, or name tag text
    Vec3 pos;          // where it was given (the middle of a spawner's box)
    double time = 0;   // game time
    int id = 0;        // sound handle or spawner id
    uint32_t object = 0;
    std::string player;  // the player it is for ("" everyone)
    double gain = 0;     // sounds
    bool loop = false;   // sounds
    std::string color;   // name tags
};

class Effects {
public:
    static constexpr size_t kJournalSize = 4096;

    explicit Effects(Game& game);

    SoundHandle sound_play(const SoundSpec& spec, const SoundParams& params = {}, bool ephemeral = false);
    void sound_stop(SoundHandle handle);
    void sound_fade(SoundHandle handle, double step, double gain);  // fading to 0 stops it
    bool sound_playing(SoundHandle handle) const;
    size_t sounds_playing() const { return sounds_.size(); }

    void add_particle(const ParticleDef& def);
    int add_particlespawner(const ParticleSpawnerDef& def);
    void delete_particlespawner(int id);
    bool spawner_active(int id) const;
    const ParticleSpawnerDef* spawner(int id) const;  // null when not active
    size_t spawners_active() const;

    // Objects record their name tag changes here.
    void record_nametag(uint32_t object, const std::string& text, const std::string& color, Vec3 pos);

    // An object went: its looping sounds stop and its spawners go.
    void object_removed(uint32_t object);
    // A player left: sounds only they hear stop, spawners only they see go.
    void player_left(const std::string& player);

    const std::deque<Effect>& journal() const { return journal_; }
    // Over the whole run (not only what the journal still holds).
    size_t count(const std::string& kind) const;
    // Journal entries of a kind, and (when given) of a name.
    size_t journal_count(const std::string& kind, const std::string& name = "") const;
    void clear_journal() { journal_.clear(); }

private:
    struct Playing {
        std::string name;
        uint32_t object;
        std::string player;
    };
    struct Spawner {
        ParticleSpawnerDef def;
        double ends;  // game time; < 0 never
    };
    void record(Effect e);
    void stop(SoundHandle handle, const char* why);
    void remove_spawner(int id);

    Game& game_;
    std::map<SoundHandle, Playing> sounds_;  // looping sounds still playing
    std::map<int, Spawner> spawners_;
    SoundHandle next_sound_ = 1;
    int next_spawner_ = 1;
    size_t prune_at_ = 64;  // ended spawners are dropped when this many are kept
    std::deque<Effect> journal_;
    std::map<std::string, size_t> counts_;
};

}  // namespace engine
