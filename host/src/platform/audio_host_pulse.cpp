// The audio host over libpulse's threaded main loop. One context serves every listing and stream;
// when the server went away, the next call connects again. Callbacks run on the loop's thread
// with the loop's lock held, so a stream's destructor, which takes that lock, waits out a running
// callback and then unhooks both for good.
#include <pulse/pulseaudio.h>

#include <cstdio>
#include <exception>
#include <mutex>

#include "platform/audio_host.hpp"

namespace orvane::platform {

std::string_view sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8: return "I8";
        case SampleFormat::I16: return "I16";
        case SampleFormat::I32: return "I32";
        case SampleFormat::I64: return "I64";
        case SampleFormat::U8: return "U8";
        case SampleFormat::U16: return "U16";
        case SampleFormat::U32: return "U32";
        case SampleFormat::U64: return "U64";
        case SampleFormat::F32: return "F32";
        case SampleFormat::F64: return "F64";
    }
    return "?";
}

// Size of one sample of one channel; a value outside the enumerators gives 0.
std::size_t sample_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8:
        case SampleFormat::U8: return 1;
        case SampleFormat::I16:
        case SampleFormat::U16: return 2;
        case SampleFormat::I32:
        case SampleFormat::U32:
        case SampleFormat::F32: return 4;
        case SampleFormat::I64:
        case SampleFormat::U64:
        case SampleFormat::F64: return 8;
    }
    return 0;
}

namespace {

// No exception may unwind through libpulse's frames.
template <class F>
void guarded_callback(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        // A failure in a callback ends the process here, since libpulse is C code and has no way
        // to pass a C++ exception on.
        std::terminate();
    }
}

// The server's formats as this layer reports them. The server converts between sample types for
// free, so the 24-bit and big-endian kinds are offered as 32-bit float; 8-bit kinds stay what they
// are.
SampleFormat from_pulse(pa_sample_format_t f) {
    // Each result here is one that to_pulse accepts, so a format reported by default_config can be
    // passed to open_stream unchanged. Keep that true when adding a case.
    switch (f) {
        case PA_SAMPLE_U8:
        case PA_SAMPLE_ALAW:
        case PA_SAMPLE_ULAW: return SampleFormat::U8;
        case PA_SAMPLE_S16LE: return SampleFormat::I16;
        case PA_SAMPLE_S32LE: return SampleFormat::I32;
        default: return SampleFormat::F32;
    }
}

std::optional<pa_sample_format_t> to_pulse(SampleFormat f) {
    // I8, U16, U32, I64, U64 and F64 have no counterpart here, and open_stream refuses them before
    // it touches the server.
    switch (f) {
        case SampleFormat::I16: return PA_SAMPLE_S16LE;
        case SampleFormat::I32: return PA_SAMPLE_S32LE;
        case SampleFormat::F32: return PA_SAMPLE_FLOAT32LE;
        case SampleFormat::U8: return PA_SAMPLE_U8;
        default: return std::nullopt;  // the server has no unsigned 16-bit or 64-bit samples
    }
}

// Owns libpulse's thread and the one context that lives on it. The host and each stream share it
// by shared_ptr, so it stays until the last of them is gone. Apart from construction and
// destruction, the context is used with the lock held.
class Loop {
public:
    explicit Loop(std::string name) : name_(std::move(name)), loop_(pa_threaded_mainloop_new()) {
        pa_threaded_mainloop_set_name(loop_, "voice-pulse");
        pa_threaded_mainloop_start(loop_);
    }
    ~Loop() {
        // The thread is stopped first, so no callback can run while the context is taken down and
        // the lock is no longer needed. libpulse requires that stop is called without the lock
        // held.
        pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    void lock() { pa_threaded_mainloop_lock(loop_); }
    void unlock() { pa_threaded_mainloop_unlock(loop_); }
    // Gives up the lock while it sleeps and takes it again before it returns, which lets the
    // loop's thread run the callbacks being waited for. Any signal ends the wait, whatever it was
    // for, so callers check their condition again in a loop.
    void wait() { pa_threaded_mainloop_wait(loop_); }
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // With the lock held: a ready context, connecting anew when there is none or it failed.
    std::expected<pa_context*, std::string> context() {
        // A ready context is reused and a failed or ended one is dropped, so that the block below
        // makes a new one. A context that is still connecting passes both checks and is waited for
        // at the end.
        if (context_) {
            pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return context_;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                pa_context_unref(context_);
                context_ = nullptr;
            }
        }
        if (!context_) {
            context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name_.c_str());
            if (!context_) return std::unexpected(std::string("no audio server context"));
            // Each change of state signals the loop, which is what wakes the wait below; without
            // it, connecting would never be noticed.
            pa_context_set_state_callback(
                context_, [](pa_context*, void* self) { static_cast<Loop*>(self)->signal(); }, this);
            // No server name is given, so libpulse picks its default one, and the flag keeps it
            // from starting a server when none runs.
            if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                std::string text = pa_strerror(pa_context_errno(context_));
                pa_context_unref(context_);
                context_ = nullptr;
                return std::unexpected(text);
            }
        }
        for (;;) {
            pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return context_;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                std::string text = pa_strerror(pa_context_errno(context_));
                pa_context_unref(context_);
                context_ = nullptr;
                return std::unexpected(text);
            }
            wait();
        }
    }

    // With the lock held: waits for `op` to finish and releases it.
    void finish(pa_operation* op) {
        // Accepts null, which libpulse returns when a request could not be made. The callback of
        // the operation must signal the loop, or this wait may not wake.
        if (!op) return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) wait();
        pa_operation_unref(op);
    }

    pa_context* current() const { return context_; }

private:
    std::string name_;
    pa_threaded_mainloop* loop_;
    pa_context* context_ = nullptr;
};

// Holds the loop's lock for a scope. It must not be used on the loop's own thread, where libpulse
// forbids taking the lock; code called from the stream callbacks already runs under it.
struct LoopLock {
    explicit LoopLock(Loop& l) : loop(l) { loop.lock(); }
    ~LoopLock() { loop.unlock(); }
    Loop& loop;
};

// One device with what the public AudioDevice leaves out: the server's native sample type, rate
// and channel count, and whether it is the monitor of a speaker.
struct DeviceEntry {
    AudioDevice device;
    pa_sample_spec sample_format{};
    bool monitor = false;
};

// Filled by collect on the loop's thread. It lives on the stack of list_locked, which is sound
// because that function waits for the operation before it returns.
struct Listing {
    Loop* loop = nullptr;
    std::vector<DeviceEntry> entries;
};

template <class Info>
void collect(Listing& listing, const Info* info, int eol) {
    // libpulse calls once for each device with eol at 0, then once more with no device and a
    // non-zero eol: two microphones make three calls. Only that last call signals the waiting
    // thread.
    if (eol != 0 || !info) {
        listing.loop->signal();
        return;
    }
    DeviceEntry entry;
    // The strings are copied because libpulse owns the info and keeps it valid only during the
    // callback. The server's name is the id, since streams are opened by it; the description is
    // for display, with the name in its place when there is none.
    entry.device.id = info->name ? info->name : "";
    if (info->description) entry.device.name = std::string(info->description);
    else if (info->name) entry.device.name = std::string(info->name);
    entry.sample_format = info->sample_spec;
    // Only sources have this field. It holds the index of the speaker being monitored, or
    // PA_INVALID_INDEX for a real input.
    if constexpr (std::is_same_v<Info, pa_source_info>) entry.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    listing.entries.push_back(std::move(entry));
}

// With the lock held: every device of `direction` (monitors dropped), or the server's failure.
std::expected<std::vector<DeviceEntry>, std::string> list_locked(Loop& loop, AudioDirection direction) {
    auto context = loop.context();
    if (!context) return std::unexpected(context.error());
    Listing listing{&loop, {}};
    pa_operation* op = nullptr;
    if (direction == AudioDirection::input) {
        op = pa_context_get_source_info_list(
            *context, [](pa_context*, const pa_source_info* i, int eol, void* l) {
                guarded_callback([&] { collect(*static_cast<Listing*>(l), i, eol); });
            }, &listing);
    } else {
        op = pa_context_get_sink_info_list(
            *context, [](pa_context*, const pa_sink_info* i, int eol, void* l) {
                guarded_callback([&] { collect(*static_cast<Listing*>(l), i, eol); });
            }, &listing);
    }
    if (!op) return std::unexpected(std::string(pa_strerror(pa_context_errno(*context))));
    loop.finish(op);
    // Removes something only from input lists, as the flag stays false for speakers.
    std::erase_if(listing.entries, [](const DeviceEntry& e) { return e.monitor; });
    return std::move(listing.entries);
}

// Takes the names of both defaults out of the callback, as copies, because the server info does
// not outlive it.
struct ServerDefaults {
    Loop* loop = nullptr;
    std::string sink;
    std::string source;
};

// One playback or capture stream. The constructor only stores its parts; connect() creates the
// libpulse stream and must be called once, with the lock held. The callbacks get a plain pointer
// to this object, so it must not move, and the destructor unhooks them before the object goes.
class PulseStream final : public AudioStream {
public:
    PulseStream(std::shared_ptr<Loop> loop, AudioDirection direction, std::size_t frame_bytes, AudioData data,
                AudioError error)
        : loop_(std::move(loop)),
          direction_(direction),
          frame_bytes_(frame_bytes),
          data_(std::move(data)),
          error_(std::move(error)) {}

    ~PulseStream() override {
        // The lock is let go at the end of this body, before the members are destroyed, so the
        // loop is still there to be unlocked even if this stream held the last reference.
        LoopLock held(*loop_);
        if (stream_) {
            // Unhooked before the disconnect, which ends the stream: on_state would otherwise
            // report a normal close as a failure.
            unhook();
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
    }

    // Corked, the server stops asking for sound and stops delivering it: the loop sleeps. What the
    // playback buffer still holds plays once it is uncorked, so nothing the engine wrote is lost.
    void set_paused(bool paused) override {
        LoopLock held(*loop_);
        // A stream that is not ready or has failed ignores the call; the request is not kept for
        // later.
        if (!stream_ || failed_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        // Dropping the reference does not cancel the request. Nothing waits for the answer, so the
        // call stays short.
        if (pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
    }

    // With the lock held: builds and starts the stream; a failure text otherwise.
    std::expected<void, std::string> connect(pa_context* context, const std::string& device,
                                             const pa_sample_spec& sample_format) {
        pa_channel_map map;
        // The extending variant also makes a map for channel counts that the default layout does
        // not cover, by filling up with auxiliary channels.
        pa_channel_map_init_extend(&map, sample_format.channels, PA_CHANNEL_MAP_DEFAULT);
        stream_ = pa_stream_new(context, direction_ == AudioDirection::input ? "voice mic" : "voice out", &sample_format, &map);
        if (!stream_) return std::unexpected(std::string(pa_strerror(pa_context_errno(context))));
        pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
        // The library's own default buffers hold about two seconds: voice would lag by that much.
        pa_buffer_attr attr;
        // The largest 32-bit value leaves a field to the server. The branches below then set only
        // the fields that matter for their direction.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        // Asks the server to fit the device's own latency to the sizes given here, so that they
        // describe the whole delay and not just this stream's buffer.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
        int rc = 0;
        if (direction_ == AudioDirection::input) {
            // At 48000 Hz with two F32 channels a frame is 8 bytes and a second 384000, so 20 ms
            // is 7680 bytes and the 40 ms used for playback 15360. The callback is set before
            // connecting so that the first data is not missed.
            attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &sample_format));
            pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
            rc = pa_stream_connect_record(stream_, device.c_str(), &attr, flags);
        } else {
            attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(40'000, &sample_format));
            // Asked for in 20 ms pieces, the engine's own frame: smaller requests only wake the
            // loop more often for the same sound.
            attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &sample_format));
            pa_stream_set_write_callback(stream_, &PulseStream::on_write, this);
            rc = pa_stream_connect_playback(stream_, device.c_str(), &attr, flags, nullptr, nullptr);
        }
        if (rc < 0) return std::unexpected(std::string(pa_strerror(pa_context_errno(context))));
        // Each wait lets the lock go, so the server's answer can arrive and on_state can signal.
        // The data callback may therefore run before open_stream has returned. On failure the
        // stream is left in place for the destructor to release.
        for (;;) {
            pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(std::string(pa_strerror(pa_context_errno(context))));
            loop_->wait();
        }
        // From here on a failure goes to the error callback; until now it was returned as text, so
        // the same failure is not told twice.
        opened_ = true;
        return {};
    }

private:
    void unhook() {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
    }

    // Runs at each change of the stream's state. The signal comes before the checks because
    // connect() waits for the early changes too, which the checks then ignore.
    static void on_state(pa_stream* s, void* self) {
        guarded_callback([&] {
            auto& me = *static_cast<PulseStream*>(self);
            me.loop_->signal();
            pa_stream_state_t state = pa_stream_get_state(s);
            if (!me.opened_ || PA_STREAM_IS_GOOD(state) || me.failed_) return;
            // Set before the error callback is called, so that callback runs at most once, and
            // set_paused leaves the stream alone from then on.
            me.failed_ = true;
            pa_context* context = pa_stream_get_context(s);
            int code = context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED;
            // The server can end one stream while the connection stays healthy. The context then
            // holds no error, and without this the text would describe success.
            if (code == PA_OK) code = PA_ERR_KILLED;
            if (me.error_) me.error_(pa_strerror(code));
        });
    }

    static void on_read(pa_stream* s, std::size_t, void* self) {
        guarded_callback([&] {
            auto& me = *static_cast<PulseStream*>(self);
            // Several fragments may be waiting when this is called, so it reads until the buffer
            // is empty. With 8-byte frames, a fragment of 7680 bytes is handed on as 960 frames.
            while (pa_stream_readable_size(s) > 0) {
                const void* bytes = nullptr;
                std::size_t n = 0;
                // A length of 0 means that the buffer is empty, and libpulse does not allow a drop
                // then, hence the return.
                if (pa_stream_peek(s, &bytes, &n) < 0 || n == 0) return;
                // A hole (no data) is a gap in the recording: nothing to hand on.
                if (bytes) me.data_(const_cast<void*>(bytes), n / me.frame_bytes_);
                // Needed after a hole as well: peek returns the same fragment until it is dropped,
                // so skipping this would loop forever.
                pa_stream_drop(s);
            }
        });
    }

    static void on_write(pa_stream* s, std::size_t wanted, void* self) {
        guarded_callback([&] {
            auto& me = *static_cast<PulseStream*>(self);
            void* buffer = nullptr;
            // Passed in as the size wanted and changed by libpulse to the size it really gives,
            // which can differ. Only the changed value may be used below.
            std::size_t n = wanted;
            if (pa_stream_begin_write(s, &buffer, &n) < 0 || !buffer) return;
            // Rounded down to whole frames, and just that many bytes are written, so the channels
            // cannot slip out of step.
            const std::size_t frames = n / me.frame_bytes_;
            me.data_(buffer, frames);
            // The buffer came from begin_write and belongs to libpulse, so no function to free it
            // is passed. The relative seek with offset 0 appends the sound to what was written
            // before.
            pa_stream_write(s, buffer, frames * me.frame_bytes_, nullptr, 0, PA_SEEK_RELATIVE);
        });
    }

    std::shared_ptr<Loop> loop_;
    AudioDirection direction_;
    std::size_t frame_bytes_;
    AudioData data_;
    AudioError error_;
    pa_stream* stream_ = nullptr;
    bool opened_ = false;
    bool failed_ = false;
};

// Each method holds the loop's lock while it talks to the server, and the waits inside let it go
// for a time. Nothing is cached: every call lists the devices afresh.
class PulseHost final : public AudioHost {
public:
    // Starts the loop's thread but does not connect; the first call that needs the server does
    // that.
    explicit PulseHost(std::string name) : loop_(std::make_shared<Loop>(std::move(name))) {}

    std::expected<std::vector<AudioDevice>, std::string> devices(AudioDirection direction) override {
        LoopLock held(*loop_);
        auto entries = list_locked(*loop_, direction);
        if (!entries) return std::unexpected(entries.error());
        std::vector<AudioDevice> out;
        out.reserve(entries->size());
        for (auto& e : *entries) out.push_back(std::move(e.device));
        return out;
    }

    std::optional<AudioDevice> default_device(AudioDirection direction) override {
        LoopLock held(*loop_);
        auto context = loop_->context();
        if (!context) return std::nullopt;
        ServerDefaults defaults{loop_.get(), {}, {}};
        pa_operation* op = pa_context_get_server_info(
            *context, [](pa_context*, const pa_server_info* i, void* d) {
                guarded_callback([&] {
                    auto& out = *static_cast<ServerDefaults*>(d);
                    if (i && i->default_sink_name) out.sink = i->default_sink_name;
                    if (i && i->default_source_name) out.source = i->default_source_name;
                    out.loop->signal();
                });
            }, &defaults);
        if (!op) return std::nullopt;
        loop_->finish(op);
        // The server gives only a name, so the device is looked up in the list to get its display
        // name. A default that is not in that list, or a failed request, gives no device.
        const std::string& id = direction == AudioDirection::input ? defaults.source : defaults.sink;
        auto entries = list_locked(*loop_, direction);  // a default that is a monitor is no microphone
        if (!entries) return std::nullopt;
        for (auto& e : *entries) {
            if (e.device.id == id) return std::move(e.device);
        }
        return std::nullopt;
    }

    std::expected<AudioConfig, std::string> default_config(AudioDirection direction, const AudioDevice& device) override {
        LoopLock held(*loop_);
        auto entries = list_locked(*loop_, direction);
        if (!entries) return std::unexpected(entries.error());
        for (const auto& e : *entries) {
            // Matched by id alone, as display names need not be unique. A device unplugged since
            // it was listed ends in the error below.
            if (e.device.id != device.id) continue;
            return AudioConfig{static_cast<std::uint16_t>(e.sample_format.channels), e.sample_format.rate, from_pulse(e.sample_format.format)};
        }
        return std::unexpected(std::string("device is gone"));
    }

    std::expected<std::unique_ptr<AudioStream>, std::string> open_stream(AudioDirection direction,
                                                                         const AudioDevice& device,
                                                                         const AudioConfig& config, AudioData data,
                                                                         AudioError error) override {
        auto format = to_pulse(config.format);
        // The channel limit also makes the narrowing below lossless, since PA_CHANNELS_MAX fits in
        // 8 bits.
        if (!format || config.channels == 0 || config.channels > PA_CHANNELS_MAX || config.rate == 0) {
            return std::unexpected(std::string("unsupported stream configuration"));
        }
        pa_sample_spec sample_format{*format, config.rate, static_cast<std::uint8_t>(config.channels)};
        // Created outside the locked block so that it outlives the lock on each failing return.
        auto stream = std::make_unique<PulseStream>(loop_, direction, pa_frame_size(&sample_format), std::move(data),
                                                    std::move(error));
        {
            LoopLock held(*loop_);
            auto context = loop_->context();
            if (!context) return std::unexpected(context.error());
            auto connected = stream->connect(*context, device.id, sample_format);
            // A failed stream is dropped after the lock is let go (its destructor takes it).
            if (!connected) return std::unexpected(connected.error());
        }
        return std::unique_ptr<AudioStream>(std::move(stream));
    }

private:
    std::shared_ptr<Loop> loop_;
};

}  // namespace

// Each call makes a host with a loop thread and a connection of its own. The name is what the
// server is told about this client.
std::shared_ptr<AudioHost> make_system_audio_host(std::string application_name) {
    return std::make_shared<PulseHost>(std::move(application_name));
}

}  // namespace orvane::platform
