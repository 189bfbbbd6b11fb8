/*
 * Carries commands and microphone frames to one receiver through a shared state. Commands go into
 * a queue under a mutex, frames into a separate ring that is filled without that mutex, and both
 * then give the same wake signal. Each non-empty EngineSender is counted, and the receiver reports
 * the channel closed once the count is zero and the queue is drained, or at once after close().
 */
#include "voice/engine_channel.hpp"

namespace orvane {

struct EngineChannelState {
    explicit EngineChannelState(Clock& on) : clock(on), wake(on) {}
    Clock& clock;
    WakeSignal wake;
    MicFrameRing mic{kMicRingFrames};
    std::atomic<bool> receiver_gone{false};
    std::mutex mutex;  // guards the two below
    std::deque<VoiceEngineMsg> queue;
    std::size_t senders = 0;
    bool closed = false;  // closing down: the engine stops whoever still holds a sender
};

bool MicFrameSender::send(std::span<const float, kFrameSamples> frame) const noexcept {
    if (!state_ || state_->receiver_gone.load(std::memory_order_relaxed)) return false;
    // A frame the ring does not take is dropped without a wake; the sender never waits for room.
    if (!state_->mic.try_push(frame)) return false;
    state_->wake.wake();
    return true;
}

EngineSender::EngineSender(std::shared_ptr<EngineChannelState> state) : state_(std::move(state)) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

// Delegates so that the copy is counted too.
EngineSender::EngineSender(const EngineSender& other) : EngineSender(other.state_) {}

EngineSender& EngineSender::operator=(EngineSender other) noexcept {
    release();
    // The count moves with the pointer: `other` is left empty, so its destructor takes nothing
    // off. In a self-assignment the by-value copy keeps the count above zero during release().
    state_ = std::move(other.state_);
    return *this;
}

EngineSender::~EngineSender() { release(); }

void EngineSender::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        --state_->senders;
    }
    // Wakes a waiting receiver so that it can notice the last sender leaving. The signal lives in
    // the state, so the pointer is dropped only afterwards.
    state_->wake.wake();
    state_.reset();
}

void EngineSender::close() const {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->wake.wake();
}

bool EngineSender::send(VoiceEngineMsg msg) const {
    if (!state_) return false;
    {
        std::lock_guard lock(state_->mutex);
        // Tested under the mutex the receiver's destructor holds, so a message is either refused
        // here or cleared out there.
        if (state_->closed || state_->receiver_gone.load(std::memory_order_relaxed)) return false;
        state_->queue.push_back(std::move(msg));
    }
    state_->wake.wake();
    return true;
}

EngineReceiver::EngineReceiver(std::shared_ptr<EngineChannelState> state) : state_(std::move(state)) {}

EngineReceiver::~EngineReceiver() {
    if (!state_) return;
    // Declared before the lock because locals are destroyed in reverse order.
    std::deque<VoiceEngineMsg> dropped;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone.store(true, std::memory_order_relaxed);
    dropped.swap(state_->queue);  // freed after the lock is released
}

EngineReceiver::Received EngineReceiver::receive_until(Clock::TimePoint deadline, bool any_wake) {
    auto& s = *state_;
    for (;;) {
        {
            std::lock_guard lock(s.mutex);
            // close() overtakes waiting commands, which are not delivered; when the last sender
            // merely leaves, the queue is emptied first.
            if (s.closed) return {.msg = std::nullopt, .closed = true};
            if (!s.queue.empty()) {
                Received out;
                out.msg = std::move(s.queue.front());
                s.queue.pop_front();
                return out;
            }
            if (s.senders == 0) return {.msg = std::nullopt, .closed = true};
        }
        // An empty answer means that frames wait, the deadline has passed or, with any_wake, that
        // the wait ended.
        if (!s.mic.empty() || s.clock.steady_now() >= deadline) return {};
        // Whatever is given from here on ends the wait, so nothing sent after the checks above
        // is missed; a wake-up with nothing new (a change of a manual clock) checks again.
        s.wake.wait_until(deadline);
        // A command that caused this wake stays queued for the next call.
        if (any_wake) return {};
    }
}

MicFrameRing& EngineReceiver::mic_frames() { return state_->mic; }

WakeSignal& EngineReceiver::wake_signal() { return state_->wake; }

std::pair<EngineSender, EngineReceiver> make_engine_channel(Clock& clock) {
    // The sender's count is 1 before the receiver is handed out, so the first receive cannot
    // mistake a new channel for an abandoned one.
    auto state = std::make_shared<EngineChannelState>(clock);
    return {EngineSender(state), EngineReceiver(state)};
}

}  // namespace orvane
