// Voice on with nobody to hear and nothing to send: the speakers and the microphone sleep, and the
// engine with them, until a talker is heard, push-to-talk is pressed or a level meter shows up.
#include "voice/engine.hpp"

namespace orvane {

namespace {

void set_speakers_asleep(VoiceEngine& e, bool asleep) {
    e.output_paused = asleep;
    e.quiet_ticks = 0;
    if (e.output_stream) e.output_stream->set_paused(asleep);
    if (asleep) {
        // Only silence is left in it; played after waking, it would only hold the first words back.
        e.output_queue->clear();
        e.deadline = e.last_device_check + kDeviceCheckPeriod;
    } else {
        e.deadline = e.clock.steady_now();  // the first tick at once, the 20 ms schedule from there
    }
}

}  // namespace

bool something_to_play(const VoiceEngine& e) {
    if (!e.echo_ring.empty()) return true;
    const float master = master_volume(e);
    for (const auto& [sender, peer] : e.peers) {
        if (peer.volume * master == 0.0f) continue;
        if (peer.jitter.primed || !peer.jitter.pending.empty()) return true;
    }
    return false;
}

bool microphone_needed(const VoiceEngine& e) {
    if (e.meters_shown > 0 || e.was_talking || e.settings.mode == "vad") return true;
    return !e.keys_watched || (e.key_down && e.key_down(e.ptt_vk));
}

void count_quiet_tick(VoiceEngine& e) {
    if (something_to_play(e)) {
        e.quiet_ticks = 0;
        return;
    }
    if (++e.quiet_ticks >= kQuietTicksBeforeSleep && e.wanted()) set_speakers_asleep(e, true);
}

void follow_quiet(VoiceEngine& e) {
    if (!e.wanted()) return;
    if (e.output_paused && something_to_play(e)) set_speakers_asleep(e, false);
    const bool needed = microphone_needed(e);
    if (needed != e.input_paused) return;
    e.input_paused = !needed;
    if (e.input_stream) e.input_stream->set_paused(e.input_paused);
    if (e.input_paused) {
        // The last level would otherwise stay on show as if the microphone still heard it.
        e.voice_status->with_lock([](VoiceStatus& s) { s.level = kSilenceDb; });
    }
}

}  // namespace orvane
