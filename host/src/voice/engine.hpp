#pragma once
// The voice engine: one thread, "voice-audio", that owns all real-time work of voice chat. It
// waits for commands until the next 20 ms deadline, handles them one at a time, and runs the
// tick (peer expiry, mix, device check) whenever the deadline has passed. While voice is off and
// the ticks have nothing left to change, it sleeps until a command or a frame wakes it.
//
// Every step is a plain function of the VoiceEngine record, with the clock, the push-to-talk key
// probe, the device layer, the shared status and the packet sink injected, so that the rules are
// tested without sound devices, X or a network.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "config/settings.hpp"
#include "core/time.hpp"
#include "voice/engine_channel.hpp"
#include "voice/opus_codec.hpp"
#include "voice/output_queue.hpp"
#include "voice/peer.hpp"
#include "voice/sample_ring.hpp"
#include "voice/voice_devices.hpp"
#include "voice/voice_status.hpp"

namespace orvane {

// Whether the key with this virtual-key code is held down right now.
using KeyProbe = std::function<bool(std::uint32_t vk)>;
// Hands one built packet to the voice session; never blocks, drops it silently when nobody reads.
using PacketSink = std::function<void(std::vector<std::uint8_t>)>;

// Key changes told as they happen: `watch` has the signal given at every key or button press and
// release anywhere, until `unwatch`; false where the desktop cannot tell them.
struct KeyWatch {
    std::function<bool(WakeSignal&)> watch;
    std::function<void(WakeSignal&)> unwatch;
};

// What the engine is built from.
struct VoiceEngineParts {
    Clock* clock = &real_clock();
    KeyProbe key_down;
    // Without it the microphone keeps running in push-to-talk mode, as the key is then read with
    // each of its frames.
    KeyWatch key_watch;
    std::shared_ptr<VoiceDevices> devices;
    std::shared_ptr<SharedVoiceStatus> status;
    PacketSink packets;
};

// Shown to the player when the Opus encoder cannot be made: voice is dead for the run.
inline constexpr std::string_view kVoiceEncoderError = "Không mã hóa được giọng nói";
inline constexpr std::string_view kMicOpenError = "Không mở được micro";
inline constexpr std::string_view kSpeakerOpenError = "Không mở được loa";

inline constexpr auto kTickPeriod = std::chrono::milliseconds(20);
inline constexpr auto kMaxLateness = std::chrono::milliseconds(100);
inline constexpr auto kPeerTimeout = std::chrono::seconds(10);
inline constexpr auto kDeviceCheckPeriod = std::chrono::seconds(2);
inline constexpr std::size_t kEchoKeep = 4800;      // 100 ms of the player's own voice
inline constexpr std::uint32_t kVadHangoverFrames = 15;
// The speakers sleep after this many ticks that mixed nothing but silence: 300 ms, longer than the
// output queue's 200 ms and the sound server's 40 ms together, so the last words are played first.
inline constexpr std::uint32_t kQuietTicksBeforeSleep = 15;

// What the streams were last opened (or closed) for.
struct DeviceRequest {
    std::optional<std::string> input;
    bool wanted = false;
    std::optional<std::string> output;
    bool operator==(const DeviceRequest&) const = default;
};

struct DeviceNames {
    std::optional<std::string> input;
    std::optional<std::string> output;
    bool operator==(const DeviceNames&) const = default;
};

struct VoiceEngine {
    VoiceEngine(VoiceEngineParts parts, EngineSender tx, OpusEncoderPtr opus_encoder);

    Clock& clock;
    KeyProbe key_down;
    std::shared_ptr<VoiceDevices> devices;
    PacketSink packet_tx;

    EngineSender engine_tx;  // its microphone end goes to each capture stream
    std::unique_ptr<VoiceStream> input_stream;
    std::unique_ptr<VoiceStream> output_stream;
    VoiceSettings settings;
    OpusEncoderPtr encoder;
    std::array<std::uint8_t, kMaxOpusFrameBytes> encode_buf{};
    SampleRing<float> echo_ring{kEchoKeep + kFrameSamples};
    std::uint32_t vad_hangover = 0;
    bool was_talking = false;
    std::uint32_t ptt_vk;
    std::uint16_t out_seq = 0;
    std::shared_ptr<SharedVoiceStatus> voice_status;
    std::unordered_map<std::uint64_t, VoicePeer> peers;
    std::shared_ptr<OutputQueue> output_queue;
    std::shared_ptr<std::atomic<bool>> broken;
    DeviceNames device_names;
    std::optional<DeviceRequest> device_request;
    Clock::TimePoint last_device_check;
    bool active = false;

    Clock::TimePoint deadline;  // of the next tick

    // Voice on but quiet. The speakers sleep once nobody has been heard for a while: no tick runs
    // (only the device check, every 2 s) and no silence is played. The microphone sleeps while
    // push-to-talk is up and no level meter shows it.
    std::uint32_t quiet_ticks = 0;  // ticks in a row that mixed nothing but silence
    bool output_paused = false;
    bool input_paused = false;
    std::uint32_t meters_shown = 0;  // level meters the pages have on screen
    bool keys_watched = false;       // key changes wake the engine

    // The mixer's working buffers, reused every tick.
    std::array<float, kFrameSamples> mix_left{};
    std::array<float, kFrameSamples> mix_right{};
    std::array<float, kFrameSamples> scratch{};

    // Microphone frames and packets are handled, and devices open, only while this holds.
    bool wanted() const { return active && settings.enabled; }
};

// A new engine at its starting values, or libopus's error when no encoder can be made.
std::expected<std::unique_ptr<VoiceEngine>, int> create_voice_engine(VoiceEngineParts parts, EngineSender engine_tx);

// One command, as the loop handles it.
void handle_engine_msg(VoiceEngine& engine, VoiceEngineMsg msg);

// Capture: gain, level, talk decision, status, echo and transmit of one microphone frame.
void process_mic_frame(VoiceEngine& engine, std::span<float> samples);
// Every frame waiting in the ring, oldest first, as MicFrame messages are handled; the tick's due
// time is checked after each.
void take_mic_frames(VoiceEngine& engine, MicFrameRing& frames);
// Stamps `out_seq` and the wall time, advances `out_seq` and hands the packet on.
void build_voice_packet(VoiceEngine& engine, std::uint8_t flags, std::span<const std::uint8_t> payload);

// Gain and clamp in place; the level in whole dB (-90..0) of the result.
float apply_gain_and_measure(std::span<float> samples, float gain);

// Receive: files one server packet in its talker's jitter buffer.
void handle_voice_packet(VoiceEngine& engine, std::span<const std::uint8_t> bytes);
// Removes talkers not heard for 10 s.
void expire_peers(VoiceEngine& engine, Clock::TimePoint now);

struct PanGains {
    float left;
    float right;
};
// Constant power, 1.0 on both sides for a centred talker; 1.0 / 1.0 when panning is off.
PanGains pan_gains(std::int8_t pan, bool pan_on);
// The listening volume: the settings' volume, 0 while deafened.
float master_volume(const VoiceEngine& engine);
// One 20 ms stereo frame of every talker and the echo into the output queue.
void mix_tick(VoiceEngine& engine);

// Brings the streams in line with `active`, the settings' `enabled` and device names.
void open_voice_devices(VoiceEngine& engine);
DeviceNames resolved_device_names(VoiceEngine& engine);

// Whether a tick would mix anything but silence: a talker who can be heard with frames waiting or
// playing, or the player's own echo.
bool something_to_play(const VoiceEngine& engine);
// Whether the microphone must run: voice activity mode, push-to-talk held (or not told as it
// changes), a level meter on screen, or a talk spurt whose end is still to be sent.
bool microphone_needed(const VoiceEngine& engine);
// After a tick's mix: counts the ticks that mixed only silence and, once there were enough while
// voice is on, puts the speakers to sleep until the next device check.
void count_quiet_tick(VoiceEngine& engine);
// After every command, frame and tick: wakes the speakers as soon as there is something to play,
// and lets the microphone sleep or wake as it is needed.
void follow_quiet(VoiceEngine& engine);

// The 20 ms step, for a clock reading at or after the deadline.
void engine_tick(VoiceEngine& engine, Clock::TimePoint now);
// The loop's check after every message and time-out: runs the tick when it is due.
void tick_if_due(VoiceEngine& engine);

// Until when the loop waits for a command: the next tick's deadline (while the speakers sleep, the
// next device check), or no deadline at all while voice is off and the ticks would change nothing
// (no talker, no echo, the queue full of the silence they add). The first command after such a
// sleep finds the deadline long past, so one tick runs at once and the 20 ms schedule starts again
// from there.
Clock::TimePoint engine_wait_deadline(const VoiceEngine& engine);

// The thread body: returns when every sender is gone. Panics with "opus encoder <code>" when no
// encoder can be made, after showing the failure in the status.
void run_voice_engine(VoiceEngineParts parts, EngineSender engine_tx, EngineReceiver commands);

// The started engine: a sender, and the thread "voice-audio", which ends once the channel is
// closed (or every sender is gone).
struct RunningVoiceEngine {
    EngineSender sender;
    std::jthread thread;
};

// Creates the command channel and starts the thread "voice-audio".
RunningVoiceEngine start_voice_engine(VoiceEngineParts parts);

}  // namespace orvane
