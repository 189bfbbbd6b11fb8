/*
 * Holds mixed stereo frames between the mixer and playback, under one mutex. Appending waits for
 * the lock, while taking gives up at once if it is held.
 */
#include "voice/output_queue.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
// fmaxf first: a NaN lands on the lower bound instead of passing through.
float clip(float x) { return std::fminf(1.0f, std::fmaxf(-1.0f, x)); }
}  // namespace

void OutputQueue::append_mix(std::span<const float> left, std::span<const float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < n; ++i) frames_.push_back(StereoFrame{clip(left[i]), clip(right[i])});
    // Over the bound, the oldest frames go, so delay cannot build up.
    if (frames_.size() > kBound) frames_.pop_front(frames_.size() - kBound);
}

std::optional<std::size_t> OutputQueue::try_take(std::span<StereoFrame> out) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    // No value means the lock was busy; zero means nothing was taken. Entries of `out` past the
    // count stay untouched.
    if (!lock.owns_lock()) return std::nullopt;
    const std::size_t n = std::min(out.size(), frames_.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = frames_[i];
    frames_.pop_front(n);
    return n;
}

void OutputQueue::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

std::size_t OutputQueue::size() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

// `i` must be below the current size, which may have changed since a separate size() call.
StereoFrame OutputQueue::at(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return frames_[i];
}

}  // namespace orvane
