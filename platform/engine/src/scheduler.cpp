/*
 * Runs deferred calls once the game clock reaches their due time, and per-step callbacks with the
 * step's length. Deferred calls wait in a heap ordered by Later, and a Job shares a done flag with
 * its entry, so cancelling needs no search of the heap. Both passes log exceptions and carry on,
 * ignore nested runs of themselves, and hold back what is added meanwhile until they end.
 */
#include "engine/scheduler.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/game.hpp"
#include "engine/log.hpp"

namespace engine {

namespace {
// Steps sum to due times only up to rounding (ten steps of 0.1 are 0.9999999999999999).
constexpr double kDueSlack = 1e-9;
}  // namespace

void Scheduler::Job::cancel() {
    if (state_) state_->done = true;
}

bool Scheduler::Job::pending() const { return state_ && !state_->done; }

Scheduler::Scheduler(Game& game) : game_(game) {}

Scheduler::Job Scheduler::after(double seconds, std::function<void()> fn) {
    if (!(seconds > 0)) seconds = 0;  // negative and not-a-number alike
    auto state = std::make_shared<Job::State>();
    if (!fn) {
        state->done = true;
        return Job(state);
    }
    Entry e{game_.game_time() + seconds, next_seq_++, std::move(fn), state};
    // Calls added during a pass wait for a later one; otherwise a call that re-adds itself with no
    // delay would keep the pass from ending.
    if (running_) {
        incoming_.push_back(std::move(e));
    } else {
        heap_.push_back(std::move(e));
        std::push_heap(heap_.begin(), heap_.end(), Later{});
    }
    return Job(state);
}

void Scheduler::run_due(double now) {
    if (running_) return;  // a call stepping the game from inside a call: the outer pass goes on
    running_ = true;
    while (!heap_.empty() && heap_.front().due <= now + kDueSlack) {
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        // Moved to a local first, so the function may call clear() without destroying itself while
        // it runs.
        Entry e = std::move(heap_.back());
        heap_.pop_back();
        if (e.state->done) continue;
        // Set before the call, so the job is no longer pending inside it, even if it throws.
        e.state->done = true;
        try {
            e.fn();
        } catch (const std::exception& ex) {
            game_.log().error("", std::string("A deferred call failed: ") + ex.what());
        } catch (...) {
            game_.log().error("", "A deferred call failed");
        }
    }
    running_ = false;
    for (auto& e : incoming_) {
        heap_.push_back(std::move(e));
        std::push_heap(heap_.begin(), heap_.end(), Later{});
    }
    incoming_.clear();
}

size_t Scheduler::pending() const {
    // Cancelled entries stay in the heap until their due time, so they are told apart by the flag.
    auto live = [](const Entry& e) { return !e.state->done; };
    return size_t(std::count_if(heap_.begin(), heap_.end(), live) +
                  std::count_if(incoming_.begin(), incoming_.end(), live));
}

void Scheduler::clear() {
    // Jobs still held by callers share these flags and must stop reporting pending.
    for (auto& e : heap_) e.state->done = true;
    for (auto& e : incoming_) e.state->done = true;
    // Moved out first: a destructor of a capture may add a call.
    auto heap = std::move(heap_);
    auto incoming = std::move(incoming_);
    heap_.clear();
    incoming_.clear();
}

void Scheduler::register_globalstep(std::function<void(double)> fn) {
    if (!fn) return;
    // Growing globalsteps_ now could move the function that is running.
    if (stepping_)
        new_globalsteps_.push_back(std::move(fn));
    else
        globalsteps_.push_back(std::move(fn));
}

void Scheduler::run_globalsteps(double dtime) {
    if (stepping_) return;
    stepping_ = true;
    for (size_t i = 0; i < globalsteps_.size(); ++i) {
        try {
            globalsteps_[i](dtime);
        } catch (const std::exception& ex) {
            game_.log().error("", std::string("A global step failed: ") + ex.what());
        } catch (...) {
            game_.log().error("", "A global step failed");
        }
    }
    stepping_ = false;
    for (auto& fn : new_globalsteps_) globalsteps_.push_back(std::move(fn));
    new_globalsteps_.clear();
}

}  // namespace engine
