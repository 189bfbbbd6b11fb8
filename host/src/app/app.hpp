#pragma once
// The application handle that commands, tasks and threads receive: the shell, the runtime, the
// state and the desktop facilities.
#include <string>
#include <string_view>

#include "app/state.hpp"
#include "config/settings_store.hpp"
#include "core/async.hpp"
#include "core/time.hpp"
#include "platform/credential_store.hpp"
#include "platform/desktop.hpp"
#include "platform/keyboard.hpp"
#include "platform/shell.hpp"
#include "platform/window_system.hpp"

namespace orvane {

struct App {
    platform::Shell& shell;
    Runtime& runtime;
    AppState& state;
    platform::UrlOpener& url_opener;
    platform::Autostart& autostart;
    SettingsStore& settings_store;
    SettingsEffects& settings_effects;
    // None until the overlay's window system is attached; mode switches then only move flags and
    // emit their events.
    platform::WindowSystem* window_system = nullptr;
    // Where the app token is kept between runs. None: nothing can be stored or read.
    platform::CredentialStore* credentials = nullptr;
    // The keyboard seen system-wide (polled keys, global shortcuts); none until attached.
    platform::Keyboard* keyboard = nullptr;
    // Time for the overlay's mode times and for the game-window watch and the key poll.
    Clock* clock = &real_clock();

    // Payloads are JSON text written by the JSON writer.
    void emit_all(std::string_view event, std::string payload_json) {
        shell.emit_all(event, std::move(payload_json));
    }
    void emit_to(std::string_view label, std::string_view event, std::string payload_json) {
        shell.emit(label, event, std::move(payload_json));
    }
};

}  // namespace orvane
