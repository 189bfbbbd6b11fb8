#include "voice/engine_channel.hpp"

namespace orvane {

struct EngineChannelState {
    explicit EngineChannelState(Clock& clock) : cond(clock) {}
    TimedCondition cond;
    std::deque<VoiceEngineMsg> queue;
    std::size_t senders = 0;
    bool receiver_gone = false;
};

EngineSender::EngineSender(std::shared_ptr<EngineChannelState> state) : state_(std::move(state)) {
    if (!state_) return;
    std::lock_guard lock(state_->cond.mutex());
    ++state_->senders;
}

EngineSender::EngineSender(const EngineSender& other) : EngineSender(other.state_) {}

EngineSender& EngineSender::operator=(EngineSender other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
}

EngineSender::~EngineSender() { release(); }

void EngineSender::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->cond.mutex());
        --state_->senders;
    }
    state_->cond.notify_all();
    state_.reset();
}

bool EngineSender::send(VoiceEngineMsg msg) const {
    if (!state_) return false;
    {
        std::lock_guard lock(state_->cond.mutex());
        if (state_->receiver_gone) return false;
        state_->queue.push_back(std::move(msg));
    }
    state_->cond.notify_one();
    return true;
}

EngineReceiver::EngineReceiver(std::shared_ptr<EngineChannelState> state) : state_(std::move(state)) {}

EngineReceiver::~EngineReceiver() {
    if (!state_) return;
    std::deque<VoiceEngineMsg> dropped;
    std::lock_guard lock(state_->cond.mutex());
    state_->receiver_gone = true;
    dropped.swap(state_->queue);  // freed after the lock is released
}

EngineReceiver::Received EngineReceiver::receive_until(Clock::TimePoint deadline) {
    auto& s = *state_;
    std::unique_lock lock(s.cond.mutex());
    s.cond.wait_until(lock, deadline, {}, [&] { return !s.queue.empty() || s.senders == 0; });
    Received out;
    if (!s.queue.empty()) {
        out.msg = std::move(s.queue.front());
        s.queue.pop_front();
    } else if (s.senders == 0) {
        out.closed = true;
    }
    return out;
}

std::pair<EngineSender, EngineReceiver> make_engine_channel(Clock& clock) {
    auto state = std::make_shared<EngineChannelState>(clock);
    return {EngineSender(state), EngineReceiver(state)};
}

}  // namespace orvane
