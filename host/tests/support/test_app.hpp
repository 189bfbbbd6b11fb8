#pragma once
// An App on test doubles: a recording shell, an opener and an autostart entry that record, and a
// settings store in a temporary folder.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/features.hpp"
#include "kernel/app.hpp"
#include "app/settings_effects.hpp"
#include "support/memory_credential_store.hpp"
#include "support/recording_shell.hpp"

namespace orvane::testing {

class RecordingOpener final : public platform::UrlOpener {
public:
    std::expected<void, std::string> open(const std::string& url) override {
        opened.push_back(url);
        if (fail) return std::unexpected(std::string("no handler for this link"));
        return {};
    }
    std::vector<std::string> opened;
    bool fail = false;
};

class FakeAutostart final : public platform::Autostart {
public:
    std::expected<bool, std::string> is_enabled() override {
        calls.push_back("is_enabled");
        if (query_fails) return std::unexpected(std::string("cannot read"));
        return enabled;
    }
    std::expected<void, std::string> enable() override {
        calls.push_back("enable");
        if (switch_fails) return std::unexpected(std::string("read-only"));
        enabled = true;
        return {};
    }
    std::expected<void, std::string> disable() override {
        calls.push_back("disable");
        if (switch_fails) return std::unexpected(std::string("read-only"));
        enabled = false;
        return {};
    }
    bool enabled = false;
    bool query_fails = false;
    bool switch_fails = false;
    std::vector<std::string> calls;
};

// The program's state as the tests read and set it, each part where its owner keeps it: the web
// service's client, the session's token, and the features' own state.
struct TestState {
    // The token in use, as the session watch keeps it; set() takes one up without publishing a
    // session.
    struct Token {
        SessionWatch& session;
        std::optional<std::string> get() const { return session.token(); }
        void set(std::optional<std::string> token) { session.hold_token(std::move(token)); }
    };

    const std::string& api_base;
    const std::shared_ptr<HttpClient>& http;
    Token token;
    Guarded<std::optional<User>>& user;
    Guarded<Settings>& settings;
    SetOnce<std::shared_ptr<LiveChannel>>& live;
    SetOnce<std::shared_ptr<VoiceHandle>>& voice;
};

struct TestApp {
    explicit TestApp(Settings settings = Settings::default_(), std::string api_base = "http://127.0.0.1:9",
                     HttpClientOptions http = {})
        : dir(std::filesystem::temp_directory_path() /
              ("orvane-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))),
          service{std::move(api_base), *HttpClient::create(std::move(http))},
          features(std::move(settings)),
          runtime(1, 1),
          store(features.settings, dir),
          effects(shell),
          app{shell, runtime, service, opener, autostart, commands, session},
          state{service.api_base, service.http, {session}, features.auth.user, features.settings.current,
                features.live.channel, features.voice.handle} {
        std::filesystem::create_directories(dir);
        app.credentials = &credentials;
        features.attach(app);
        register_features(app, store, effects, false);
    }
    // An App on this one's doubles and state with another link opener.
    App app_with(platform::UrlOpener& other_opener) {
        App other{shell, runtime, service, other_opener, autostart, commands, session};
        other.credentials = &credentials;
        features.attach(other);
        return other;
    }
    ~TestApp() {
        // As the program closes down: the transfers end while their tasks can still hear of it.
        service.http->close();
        runtime.stop();
        std::filesystem::remove_all(dir);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }

    std::filesystem::path dir;
    RecordingShell shell;
    RecordingOpener opener;
    FakeAutostart autostart;
    ServiceClient service;
    FeatureStates features;
    Runtime runtime;
    SettingsStore store;
    AppSettingsEffects effects;
    MemoryCredentialStore credentials;
    CommandRegistry commands;
    SessionWatch session;
    App app;
    TestState state;
};

}  // namespace orvane::testing
