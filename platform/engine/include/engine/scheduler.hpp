#pragma once
// Deferred calls and global steps.
//
// after(s, fn) is due at game time + s (a negative or not-a-number delay counts as 0). Each step
// runs every due call in due order, first-added first among equal due times. A call added while
// calls are running runs at a later step, even with delay 0, so a call that re-adds itself cannot
// hold up a step. A call that throws is logged and the others still run. Calls keep what they
// capture alive; what they refer to through object handles may be gone by then (handles are safe).
// Global steps run once per step in registration order; one added during a step first runs at
// the next step.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/types.hpp"

namespace engine {

class Scheduler {
public:
    // A handle to a deferred call. Empty handles (default-made) are never pending.
    class Job {
    public:
        Job() = default;
        void cancel();
        // Neither run nor cancelled yet.
        bool pending() const;

    private:
        friend class Scheduler;
        struct State {
            bool done = false;  // ran or cancelled
        };
        explicit Job(std::shared_ptr<State> s) : state_(std::move(s)) {}
        std::shared_ptr<State> state_;
    };

    explicit Scheduler(Game& game);

    Job after(double seconds, std::function<void()> fn);
    // Runs the calls due at `now` (game time). Game::step calls it.
    void run_due(double now);
    // Calls waiting to run (cancelled ones excluded).
    size_t pending() const;
    // Drops every waiting call without running it (at shutdown).
    void clear();

    void register_globalstep(std::function<void(double dtime)> fn);
    void run_globalsteps(double dtime);
    size_t globalstep_count() const { return globalsteps_.size(); }

private:
    struct Entry {
        double due;
        uint64_t seq;
        std::function<void()> fn;
        std::shared_ptr<Job::State> state;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };

    Game& game_;
    std::vector<Entry> heap_;  // std::push_heap order by Later: the soonest first
    std::vector<Entry> incoming_;  // added while calls were running
    bool running_ = false;
    uint64_t next_seq_ = 0;
    std::vector<std::function<void(double)>> globalsteps_;
    bool stepping_ = false;
    std::vector<std::function<void(double)>> new_globalsteps_;
};

using Job = Scheduler::Job;

}  // namespace engine
