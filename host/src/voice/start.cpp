#include "voice/start.hpp"

#include "platform/keyboard.hpp"

namespace orvane {

void EngineVoiceHandle::start(std::string, std::string) { engine_.send(voice_msg::SetActive{true}); }

void EngineVoiceHandle::stop() { engine_.send(voice_msg::SetActive{false}); }

void EngineVoiceHandle::set_config(const VoiceSettings& settings, std::string ptt_key) {
    engine_.send(voice_msg::Config{settings, std::move(ptt_key)});
}

KeyProbe keyboard_key_probe(platform::Keyboard& keyboard) {
    return [&keyboard](std::uint32_t vk) { return vk < 256 && keyboard.keys_down().test(vk); };
}

std::shared_ptr<VoiceHandle> start_voice(VoiceStartParts parts) {
    auto status = std::make_shared<SharedVoiceStatus>();
    VoiceEngineParts engine{
        .clock = &real_clock(),
        .key_down = parts.keyboard ? keyboard_key_probe(*parts.keyboard) : KeyProbe{},
        .devices = parts.devices ? parts.devices : std::make_shared<NoVoiceDevices>(),
        .status = status,
        .packets = {},
    };
    auto sender = start_voice_engine(std::move(engine));
    if (parts.runtime && parts.emit) parts.runtime->spawn(emit_voice_state(parts.emit, status), "voice state");
    return std::make_shared<EngineVoiceHandle>(std::move(sender));
}

}  // namespace orvane
