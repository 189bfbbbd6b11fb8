#pragma once
// Voice chat's commands: audio_devices, set_voice_meter. The meters a window's page showed are
// taken off when that window loads a page again.
namespace orvane {

struct App;

void register_voice_commands(App& app);

}  // namespace orvane
