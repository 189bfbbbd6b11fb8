#pragma once
// Shared state: each changing field has its own lock, held only to copy or replace the value.
// Process flags are plain std::atomic values; a mode flag changes by exchange(), so only the
// caller that changed it acts on the change.
#include "core/panic.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvane {

// A value under its own lock. A panic (or any exception) inside with_lock poisons it: the value
// may be half-changed, so every later access panics instead of reading it.
template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // A copy of the value.
    T get() const {
        std::lock_guard lock(mutex_);
        check();
        return value_;
    }

    void set(T value) {
        (void)replace(std::move(value));  // the old value is destroyed after the lock is released
    }

    // Stores `value` and returns the previous one.
    T replace(T value) {
        std::lock_guard lock(mutex_);
        check();
        std::swap(value_, value);
        return value;
    }

    // Runs fn(T&) under the lock, for a read-modify-write that must not interleave. Keep it short:
    // no waiting, no calls that take other locks.
    template <class F>
    decltype(auto) with_lock(F&& fn) {
        return locked(value_, std::forward<F>(fn));
    }
    template <class F>
    decltype(auto) with_lock(F&& fn) const {
        return locked(static_cast<const T&>(value_), std::forward<F>(fn));
    }

    bool is_poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    void check() const {
        if (poisoned_) panic("lock poisoned: a thread panicked while holding it");
    }

    template <class V, class F>
    decltype(auto) locked(V& value, F&& fn) const {
        std::lock_guard lock(mutex_);
        check();
        try {
            return std::forward<F>(fn)(value);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

    mutable std::mutex mutex_;
    mutable bool poisoned_ = false;
    T value_{};
};

// A cell written at most once and then read without a lock.
template <class T>
class SetOnce {
public:
    SetOnce() = default;
    SetOnce(const SetOnce&) = delete;
    SetOnce& operator=(const SetOnce&) = delete;

    // Stores the value if the cell is empty. False (and `value` dropped) when it was already set.
    bool set(T value) {
        std::lock_guard lock(mutex_);
        if (ready_.load(std::memory_order_relaxed)) return false;
        value_.emplace(std::move(value));
        ready_.store(true, std::memory_order_release);
        return true;
    }

    // The value, or nullptr while the cell is empty. The pointer stays valid for the cell's life.
    const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }
    bool is_set() const { return ready_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::atomic<bool> ready_{false};
    std::optional<T> value_;
};

}  // namespace orvane
