// Opening and closing the two streams as the wanted state and device names say.
#include "core/log.hpp"
#include "voice/engine.hpp"

namespace orvane {

DeviceNames resolved_device_names(VoiceEngine& e) {
    DeviceNames names;
    names.input = e.devices->resolved_device_name(AudioDirection::input, e.settings.inputDevice);
    names.output = e.devices->resolved_device_name(AudioDirection::output, e.settings.outputDevice);
    return names;
}

void open_voice_devices(VoiceEngine& e) {
    const bool wanted = e.wanted();
    DeviceRequest request{e.settings.inputDevice, wanted, e.settings.outputDevice};
    // Repeated Config and SetActive messages cost no device work.
    if (e.device_request == request) return;
    e.device_request = std::move(request);

    // The old streams end before `broken` is lowered, so their failures cannot leak into the new.
    e.input_stream.reset();
    e.output_stream.reset();
    // New streams start running, and so do the ticks.
    e.output_paused = false;
    e.input_paused = false;
    e.quiet_ticks = 0;

    std::optional<std::string> message;
    if (!wanted) {
        e.peers.clear();
        e.was_talking = false;
        e.vad_hangover = 0;
        e.echo_ring.clear();
        e.output_queue->clear();
    } else {
        e.broken->store(false, std::memory_order_relaxed);
        e.device_names = resolved_device_names(e);
        e.last_device_check = e.clock.steady_now();
        auto input = e.devices->open_capture(e.settings.inputDevice, e.engine_tx.mic_frames(), e.broken);
        if (input) {
            e.input_stream = std::move(*input);
        } else {
            log::warn(log::kVoiceAudio, "voice mic: {}", input.error());
        }
        auto output = e.devices->open_playback(e.settings.outputDevice, e.output_queue, e.broken);
        if (output) {
            e.output_stream = std::move(*output);
        } else {
            log::warn(log::kVoiceAudio, "voice out: {}", output.error());
        }
        if (!input) {
            message = std::string(kMicOpenError);
        } else if (!output) {
            message = std::string(kSpeakerOpenError);
        }
    }

    e.voice_status->with_lock([&](VoiceStatus& s) {
        s.error = std::move(message);
        if (!wanted) {
            s.talking = false;
            s.level = kSilenceDb;
        }
    });
}

}  // namespace orvane
