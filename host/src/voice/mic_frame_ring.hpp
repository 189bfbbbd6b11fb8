#pragma once
// The microphone's 20 ms frames on their way from the capture callback to the engine thread: a
// ring of a few fixed 960-sample frames, allocated once, with one writer (the capture stream that
// is open) and one reader (the engine). Neither side locks, allocates or waits. A full ring means
// the engine is far behind: the new frame is dropped and counted, the older ones stay in order.
//
// The two positions count frames from the start and only grow; each is written by its own side
// (release) and read by the other (acquire), so a frame's samples are complete before the reader
// sees it and the reader is done with a slot before the writer reuses it. Streams take turns as
// writer: the old stream is dropped (its callback has returned for good) before a new one opens.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "voice/opus_codec.hpp"

namespace orvane {

class MicFrameRing {
public:
    explicit MicFrameRing(std::size_t frames)
        : capacity_(frames == 0 ? 1 : frames), samples_(std::make_unique<float[]>(capacity_ * kFrameSamples)) {}
    MicFrameRing(const MicFrameRing&) = delete;
    MicFrameRing& operator=(const MicFrameRing&) = delete;

    std::size_t capacity() const { return capacity_; }

    // Writer: copies the frame into the ring; false when it was full and the frame was dropped.
    bool try_push(std::span<const float, kFrameSamples> frame) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == capacity_) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        std::copy(frame.begin(), frame.end(), slot_at(tail));
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Reader: the oldest frame, which it may change in place until pop(); empty when none waits.
    std::span<float> front() noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return {};
        return {slot_at(head), kFrameSamples};
    }
    // Reader: releases the frame that front() gave.
    void pop() noexcept { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    bool empty() const noexcept { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }
    // Frames dropped because the ring was full, since it was made.
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    float* slot_at(std::size_t position) const { return samples_.get() + (position % capacity_) * kFrameSamples; }

    const std::size_t capacity_;
    const std::unique_ptr<float[]> samples_;
    alignas(64) std::atomic<std::size_t> head_{0};  // frames taken by the reader
    alignas(64) std::atomic<std::size_t> tail_{0};  // frames written by the writer
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace orvane
