#pragma once
// The application context that every feature receives: the shell, the runtime, the desktop
// facilities, the web service's client, the command registry, the session watch, the event
// emitter and the features' own state (parts), each part kept by the feature that defines it.
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/time.hpp"
#include "kernel/commands.hpp"
#include "kernel/parts.hpp"
#include "kernel/service.hpp"
#include "kernel/session.hpp"
#include "platform/credential_store.hpp"
#include "platform/desktop.hpp"
#include "platform/keyboard.hpp"
#include "platform/shell.hpp"
#include "platform/window_system.hpp"

namespace orvane {

struct App {
    platform::Shell& shell;
    Runtime& runtime;
    ServiceClient& service;
    platform::UrlOpener& url_opener;
    platform::Autostart& autostart;
    CommandRegistry& commands;
    SessionWatch& session;
    // Each feature's state, added by the start-up wiring.
    Parts parts{};
    // None until the overlay's window system is attached; mode switches then only move flags and
    // emit their events.
    platform::WindowSystem* window_system = nullptr;
    // Where the app token is kept between runs. None: nothing can be stored or read.
    platform::CredentialStore* credentials = nullptr;
    // The keyboard seen system-wide (polled keys, global shortcuts); none until attached.
    platform::Keyboard* keyboard = nullptr;
    // Time for the overlay's mode times and for the game-window watch and the key poll.
    Clock* clock = &real_clock();

    // The event emitter. Payloads are JSON text written by the JSON writer.
    void emit_all(std::string_view event, std::string payload_json) {
        shell.emit_all(event, std::move(payload_json));
    }
    // An event that states the whole of something: a later one with the same key replaces it
    // while both wait for a page that falls behind.
    void emit_snapshot(std::string_view event, std::string payload_json, std::string_view key) {
        shell.emit_snapshot_all(event, std::move(payload_json), key);
    }
    // An event that only adds to a bounded list on the page: of a flood, only the newest `cap`
    // of one `list` go out per main-loop turn.
    void emit_list(std::string_view event, std::string payload_json, std::string_view list, std::size_t cap) {
        shell.emit_list_all(event, std::move(payload_json), list, cap);
    }
    // The state of `key` that the pages follow: every copy reaches the pages, and a page that loads
    // later gets the latest.
    void emit_state(std::string_view event, std::string payload_json, std::string_view key) {
        shell.emit_state_all(event, std::move(payload_json), key);
    }
    // The kept snapshots and states of `event` go: a page that loads later gets none of them.
    void forget_snapshots(std::string_view event) { shell.forget_snapshots(event); }
    void emit_to(std::string_view label, std::string_view event, std::string payload_json) {
        shell.emit(label, event, std::move(payload_json));
    }
};

}  // namespace orvane
