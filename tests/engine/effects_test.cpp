/*
 * Runs sounds, particles and the effect journal on a fresh Game in each test. Calls on the Effects
 * object return handles, and the tests then check those handles, the counts per kind and the
 * journal entries to see what was accepted. Spawners with a lifetime end as the test advances the
 * game with run or step, while object and player removal end what was tied to them. Refused input
 * shows as a no-handle constant and a count that does not rise.
 */
#include "engine/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"

namespace engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(EffectsSound, LoopingSoundsPlayUntilStoppedOthersEndAtOnce) {
    Game game;
    Effects& fx = game.effects();
    SoundParams at;
    at.pos = Vec3{1, 2, 3};
    at.gain = 0.5;
    at.max_hear_distance = 10;
    SoundHandle once = fx.sound_play({"default_dig", 0.6, 1.0}, at);
    SoundParams looped;
    looped.object = 7;
    looped.loop = true;
    SoundHandle loop = fx.sound_play({"engine_hum", 1.0, 1.0}, looped);
    // An ephemeral sound gets no handle even with looping parameters, so it cannot be queried or
    // stopped later. It still counts as a sound, which is why the total below is 3.
    SoundHandle eph = fx.sound_play({"tick", 1.0, 1.0}, looped, /*ephemeral=*/true);

    EXPECT_GT(once, 0);
    EXPECT_GT(loop, once);
    EXPECT_EQ(eph, kNoSound);
    EXPECT_FALSE(fx.sound_playing(once));
    EXPECT_TRUE(fx.sound_playing(loop));
    EXPECT_FALSE(fx.sound_playing(eph));

    const Effect& first = fx.journal().front();
    EXPECT_EQ(first.kind, "sound");
    EXPECT_EQ(first.name, "default_dig");
    EXPECT_EQ(first.pos, (Vec3{1, 2, 3}));
    EXPECT_DOUBLE_EQ(first.gain, 0.3);  // spec gain times parameter gain

    fx.sound_stop(loop);
    EXPECT_FALSE(fx.sound_playing(loop));
    fx.sound_stop(loop);      // twice: harmless
    fx.sound_stop(12345);     // never handed out: ignored
    fx.sound_stop(kNoSound);  // ignored
    EXPECT_EQ(fx.count("sound"), 3u);
    // Four stop calls leave two records: the ones made with the handle that was handed out, even
    // though the second found nothing playing.
    EXPECT_EQ(fx.count("sound_stop"), 2u);
}

TEST(EffectsSound, BadSoundsAreRefused) {
    Game game;
    Effects& fx = game.effects();
    struct Case {
        const char* what;
        SoundSpec spec;
        SoundParams params;
    } cases[] = {
        {"no name", {"", 1, 1}, {}},
        {"negative gain", {"s", -1, 1}, {}},
        {"gain not a number", {"s", kNaN, 1}, {}},
        {"position not finite", {"s", 1, 1}, {}},
    };
    // The table leaves these params at their defaults, so the bad coordinate has to go in before
    // the loop runs. One NaN component is enough for a refusal.
    cases[3].params.pos = Vec3{kNaN, 0, 0};
    for (const auto& c : cases) EXPECT_EQ(fx.sound_play(c.spec, c.params), kNoSound) << c.what;
    SoundParams far;
    far.max_hear_distance = -5;
    EXPECT_EQ(fx.sound_play({"s", 1, 1}, far), kNoSound);
    EXPECT_EQ(fx.count("sound"), 0u);
    EXPECT_TRUE(game.log().contains("refused"));
}

TEST(EffectsSound, LoopsEndWithTheirObjectOrPlayer) {
    Game game;
    Effects& fx = game.effects();
    SoundParams on_obj;
    on_obj.object = 5;
    on_obj.loop = true;
    SoundParams to_p;
    to_p.to_player = "alice";
    to_p.loop = true;
    SoundHandle a = fx.sound_play({"a", 1, 1}, on_obj);
    SoundHandle b = fx.sound_play({"b", 1, 1}, to_p);
    SoundParams anywhere;
    anywhere.loop = true;
    SoundHandle c = fx.sound_play({"c", 1, 1}, anywhere);
    // No object 5 exists here; the loop is matched purely by the number given in its parameters.
    fx.object_removed(5);
    EXPECT_FALSE(fx.sound_playing(a));
    EXPECT_TRUE(fx.sound_playing(b));
    // The loop for alice was started before she joined and is still playing. Joining does not
    // matter to it, but leaving ends it.
    ASSERT_TRUE(game.players().join("alice").valid());
    game.players().leave("alice");
    EXPECT_FALSE(fx.sound_playing(b));
    EXPECT_TRUE(fx.sound_playing(c));
    EXPECT_EQ(fx.sounds_playing(), 1u);
}

TEST(EffectsParticles, SpawnersLiveForTheirTimeOrUntilDeleted) {
    Game game;
    Effects& fx = game.effects();
    ParticleSpawnerDef timed;
    timed.amount = 20;
    timed.time = 1.0;
    timed.minpos = {0, 0, 0};
    timed.maxpos = {2, 2, 2};
    timed.texture = "smoke.png";
    ParticleSpawnerDef forever = timed;
    // A time of 0 means no expiry, so this spawner must outlive the run below and end only by its
    // handle.
    forever.time = 0;
    ParticleSpawnerDef attached = forever;
    attached.attached = 9;

    int t = fx.add_particlespawner(timed);
    int f = fx.add_particlespawner(forever);
    int at = fx.add_particlespawner(attached);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(f, 2);
    // A spawner's journal position is the middle of its box: minpos 0 and maxpos 2 give 1 on each
    // axis.
    EXPECT_EQ(fx.journal().back().pos, (Vec3{1, 1, 1}));
    EXPECT_EQ(fx.spawners_active(), 3u);

    game.run(1.0);
    EXPECT_FALSE(fx.spawner_active(t));
    EXPECT_TRUE(fx.spawner_active(f));
    fx.object_removed(9);
    EXPECT_FALSE(fx.spawner_active(at));
    fx.delete_particlespawner(f);
    fx.delete_particlespawner(f);    // again: ignored
    fx.delete_particlespawner(999);  // unknown: ignored
    EXPECT_EQ(fx.spawners_active(), 0u);
    // Three spawners have ended but two removals are counted, so not every way of ending writes
    // this record. The repeated and the unknown delete must not raise the number either.
    EXPECT_EQ(fx.count("spawner_removed"), 2u);

    ParticleSpawnerDef bad = timed;
    bad.amount = -1;
    EXPECT_EQ(fx.add_particlespawner(bad), kNoSpawner);
    bad = timed;
    bad.maxvel.y = kNaN;
    EXPECT_EQ(fx.add_particlespawner(bad), kNoSpawner);
    EXPECT_EQ(fx.count("spawner"), 3u);

    ParticleDef p;
    p.pos = {4, 5, 6};
    p.texture = "spark.png";
    fx.add_particle(p);
    // Reuses the valid particle with one bad number, so the counts of 1 below show that the second
    // call recorded nothing.
    p.size = kNaN;
    fx.add_particle(p);
    EXPECT_EQ(fx.count("particle"), 1u);
    EXPECT_EQ(fx.journal_count("particle", "spark.png"), 1u);
}

TEST(EffectsJournal, KeepsTheNewestAndCountsEverything) {
    Game game;
    Effects& fx = game.effects();
    // Many short spawners: ended ones are dropped, the journal keeps its bound.
    ParticleSpawnerDef d;
    d.time = 0.01;
    for (size_t i = 0; i < Effects::kJournalSize + 100; ++i) {
        d.texture = "t" + std::to_string(i);
        fx.add_particlespawner(d);
        // A step of 0.05 outlasts the 0.01 lifetime, so spawners added so far expire in batches
        // while new ones keep coming.
        if (i % 50 == 0) game.step(0.05);
    }
    EXPECT_EQ(fx.journal().size(), Effects::kJournalSize);
    // The loop adds kJournalSize + 100 spawners numbered from 0, so the newest is kJournalSize +
    // 99. The count covers them all, including those the journal has dropped.
    EXPECT_EQ(fx.journal().back().name, "t" + std::to_string(Effects::kJournalSize + 99));
    EXPECT_EQ(fx.count("spawner"), Effects::kJournalSize + 100);

    fx.record_nametag(3, "Bob", "#ff0000", {1, 0, 0});
    EXPECT_EQ(fx.journal().back().kind, "nametag");
    EXPECT_EQ(fx.journal().back().color, "#ff0000");
}

}  // namespace
}  // namespace engine
