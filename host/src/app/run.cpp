#include "app/run.hpp"

#include <charconv>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/assets.hpp"
#include "platform/page_painting.hpp"
#include "platform/script_engine.hpp"
#include "platform/start_environment.hpp"
#include "app/close_down.hpp"
#include "app/features.hpp"
#include "kernel/commands.hpp"
#include "kernel/flags.hpp"
#include "overlay/hotkeys.hpp"
#include "kernel/manifest.hpp"
#include "kernel/page_renewal.hpp"
#include "overlay/diagnostics_probes.hpp"
#include "overlay/overlay_runtime.hpp"
#include "app/settings_effects.hpp"
#include "app/setup.hpp"
#include "platform/data_dir.hpp"
#include "auth/dino_assets.hpp"
#include "auth/session_upkeep.hpp"
#include "auth/service_urls.hpp"
#include "config/settings_store.hpp"
#include "core/log.hpp"
#include "core/panic.hpp"
#include "core/time.hpp"
#include "live/feed.hpp"
#include "platform/credential_store.hpp"
#include "platform/desktop.hpp"
#include "platform/fetch_url_opener.hpp"
#include "platform/files.hpp"
#include "platform/shell.hpp"
#include "platform/process_signals.hpp"
#include "platform/single_instance.hpp"
#include "platform/start_failure.hpp"
#include "platform/startup_id.hpp"
#include "voice/start.hpp"
#include "report/gate.hpp"
#include "report/panic_hook.hpp"
#include "report/report_runtime.hpp"

namespace orvane {

namespace {

// The exit code of --hand-over-only when no instance runs.
constexpr int kNoneRunning = 3;

// How long closing down waits for each part before going on without it.
constexpr std::chrono::seconds kShutdownLimit{3};

// A whole number of milliseconds from 1 to 60000 in the variable; none otherwise.
std::optional<std::chrono::milliseconds> env_milliseconds(const char* variable) {
    const char* text = std::getenv(variable);
    if (!text) return std::nullopt;
    std::string_view digits(text);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 60000) return std::nullopt;
    return std::chrono::milliseconds(value);
}

// A start that cannot go on: the reason in the log (English) and, for the player, in a window
// where a display exists. The exit code of every such start.
int refuse_start(std::string_view product, std::string_view reason, std::string_view detail) {
    log::error(log::kLib, "cannot start: {}", reason);
    log::flush();
    platform::show_start_failure(product, fmt::format("{} không khởi động được", product), detail);
    return 1;
}

// What the player reads when the data folder cannot be used, and what they can do about it.
std::string data_dir_failure_text(const platform::DataDirError& error) {
    using Kind = platform::DataDirError::Kind;
    const std::string path = error.path.string();
    switch (error.kind) {
        case Kind::no_home:
            return "Không tìm thấy thư mục nhà của bạn để đặt thư mục dữ liệu (HOME, XDG_DATA_HOME và LOCALAPPDATA "
                   "đều chưa được đặt).";
        case Kind::cannot_create:
            return fmt::format("Không tạo được thư mục dữ liệu {} ({}).", path, std::strerror(error.code));
        case Kind::not_folder:
            return fmt::format("{} không phải là thư mục nên không đặt được thư mục dữ liệu ở đó. Hãy kiểm tra "
                               "XDG_DATA_HOME và LOCALAPPDATA.",
                               path);
        case Kind::not_owned:
            return fmt::format("Thư mục dữ liệu {} thuộc về người dùng khác. Orvane chỉ dùng thư mục dữ liệu của "
                               "chính bạn: hãy xóa hoặc đổi tên thư mục đó rồi mở lại.",
                               path);
        case Kind::open_to_others:
            return fmt::format("Người dùng khác ghi được vào thư mục dữ liệu {} và không đổi được quyền của nó. Hãy "
                               "để thư mục chỉ mình bạn dùng được (chmod 700) rồi mở lại.",
                               path);
    }
    return path;
}

std::shared_ptr<HttpClient> build_http_client() {
    auto configured = HttpClient::create({.total_timeout = std::chrono::seconds(10)});
    if (configured) return *configured;
    // The configured client failed: fall back to the defaults, without a total time-out, silently.
    if (auto client = HttpClient::create({})) return *client;
    panic("the HTTP client could not be built");
}

}  // namespace

int run(int argc, char** argv) {
    // Start time, the panic hook that queues a report of every panic, then the last-resort
    // handlers and the log flush on a fatal error.
    if (!START_TIME_MS.is_set()) START_TIME_MS.set(now_unix_ms());
    // Before any thread starts: these set the environment the web processes inherit. The files
    // the environment names first, before anything opens them.
    const std::optional<std::string> time_zone = platform::guard_time_zone();
    const std::optional<std::string> x_authority = platform::guard_x_authority();
    const platform::PaintingChoice painting = platform::apply_page_painting();
    const platform::RasteriserChoice rasteriser = platform::apply_rasteriser_threads();
    const std::string_view script_tiers = platform::apply_script_tiers();
    platform::prepare_process_signals();
    install_report_panic_hook();
    install_terminate_handler();
    set_exit_flush([] { log::flush(); });
    // What start-up logs before the log file opens (the settings load among others) reaches it then.
    log::hold_until_init();
    for (const auto* replaced : {&time_zone, &x_authority}) {
        if (*replaced) log::warn(log::kLib, "{}", **replaced);
    }

    std::vector<std::string> args(argv, argv + argc);
    auto has_flag = [&](std::string_view flag) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == flag) return true;
        }
        return false;
    };
    const Manifest& m = manifest();

    auto data_dir = platform::app_data_dir();
    if (!data_dir) {
        return refuse_start(m.product_name, "no data folder: " + platform::describe(data_dir.error()),
                            data_dir_failure_text(data_dir.error()));
    }
    const auto tightened = platform::tighten_data_dir(*data_dir);
    if (!tightened) {
        return refuse_start(m.product_name, "data folder refused: " + platform::describe(tightened.error()),
                            data_dir_failure_text(tightened.error()));
    }
    const std::optional<unsigned> loosened = *tightened;

    // A second start hands its command line to the running instance and ends here, before any
    // window exists. The claim is per data folder, so separate folders run separately.
    // --hand-over-only (for scripts that start helpers, such as a web service, only for a first
    // start) hands over like a second start and otherwise ends at once with kNoneRunning.
    const bool hand_over_only = has_flag("--hand-over-only");
    std::erase(args, std::string("--hand-over-only"));
    // The desktop's startup id goes along, so that the running instance may bring its launcher
    // forward as the answer to the user's action (a desktop that prevents focus stealing wants
    // that).
    auto instance = platform::SingleInstance::claim(std::string(m.identifier), *data_dir,
                                                    platform::with_startup_id(args, platform::startup_id_from_environment()));
    if (!instance && instance.error() == platform::SingleInstance::Elsewhere::handed_over) {
        log::info(log::kLib, "{} is already running: handed over to it", m.product_name);
        return 0;
    }
    if (!instance && instance.error() == platform::SingleInstance::Elsewhere::no_lock) {
        // Named where it went wrong: the data folder, and the runtime folder with its owner where
        // another user holds it.
        const auto runtime = platform::SingleInstance::runtime_folder();
        std::string where;
        if (!runtime) {
            const auto& no = runtime.error();
            const std::string owner = no.owner ? fmt::format("thuộc về người dùng khác ({}{})", *no.owner,
                                                             no.owner_name.empty() ? "" : ", " + no.owner_name)
                                               : std::string("không dùng được");
            where = fmt::format(" Thư mục tạm {} {}, và không tạo được thư mục riêng bên cạnh.", no.folder.string(), owner);
        }
        return refuse_start(m.product_name,
                            fmt::format("no single-instance lock could be made (data folder {}; runtime folder {})",
                                        data_dir->string(), runtime ? runtime->string() : runtime.error().text()),
                            fmt::format("Không tạo được khóa giữ cho {} chỉ chạy một bản trên thư mục dữ liệu {}.{}",
                                        m.product_name, data_dir->string(), where));
    }
    if (!instance) {
        return refuse_start(m.product_name, fmt::format("{} is already running but did not take the command line", m.product_name),
                            fmt::format("{} đang chạy nhưng không trả lời. Hãy thoát bản đang chạy rồi mở lại.",
                                        m.product_name));
    }
    if (hand_over_only) return kNoneRunning;

    // Settings.
    Settings settings = load_settings(*data_dir);

    // Logging.
    const std::filesystem::path logs_dir = *data_dir / "logs";
    const auto logs_folder = platform::make_private_folder(logs_dir);
    if (!log::init(logs_dir)) {
        log::warn(log::kLib, "cannot open the log file: {}",
                  logs_folder ? "orvane.log is not a regular file of the user's"
                              : "the folder: " + platform::describe(logs_folder.error()));
    }
    if (loosened) log::warn(log::kLib, "the data folder was open to others (mode {:o}), now 0700", *loosened);
    log::info(log::kLib, "{}", painting.reason);
    log::info(log::kLib, "{}", rasteriser.reason);
    log::info(log::kLib, "{}", script_tiers);

    // The API base: a service asked for and refused stops the start, rather than the stored
    // session going to the built-in service.
    auto resolved_api_base = api_base_url();
    if (!resolved_api_base)
        return refuse_start(m.product_name,
                            resolved_api_base.error().source + " is set but refused (neither https nor http to this machine)",
                            resolved_api_base.error().text);
    std::string api_base = std::move(*resolved_api_base);

    // The shared HTTP client and the features' state.
    ServiceClient service{api_base, build_http_client()};
    FeatureStates features(std::move(settings));
    Runtime runtime;

    // WebKitWebDriver starts the program with --automation and its inspector address.
    bool automation = has_flag("--automation") && std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    bool profile = platform::env_profile().has_value();

    platform::ShellOptions options;
    options.app_name = m.product_name;
    options.app_version = m.version;
    options.assets = &embedded_pages();
    options.data_dir = *data_dir;
    options.page_may_call = [&m](std::string_view op) { return m.page_may_call(op); };
    options.automation = automation;
    options.value_events.assign(m.page_values.begin(), m.page_values.end());
    auto shell = platform::make_gtk_shell(std::move(options));

    // Automated runs may fetch the pages a link leads to instead of starting a browser, so that
    // end-to-end tests sign in against the fake web service with nobody at the screen.
    std::unique_ptr<platform::UrlOpener> url_opener;
    const char* test_opener = std::getenv("ORVANE_TEST_URL_OPENER");
    if (automation && test_opener && std::string_view(test_opener) == "fetch") {
        url_opener = std::make_unique<platform::FetchingUrlOpener>(service.http);
    } else {
        url_opener = platform::make_system_url_opener();
    }
    auto credentials = platform::make_credential_store(*data_dir);
    auto autostart = platform::make_xdg_autostart(platform::xdg_autostart_folder(), "orvane.desktop",
                                                  std::string(m.product_name), platform::executable_path(),
                                                  {"--minimized"});
    SettingsStore settings_store(features.settings, *data_dir);
    // With the display gone nothing of the windows can be closed in order: what needs no display
    // is, pending saves first.
    platform::set_display_lost_close_down([&settings_store] {
        log::info(log::kLib, "closing down");
        if (!settings_store.wait_idle(kShutdownLimit)) log::warn(log::kConfig, "settings save did not finish in time");
    });
    struct ClearDisplayLost {
        ~ClearDisplayLost() { platform::set_display_lost_close_down({}); }
    } clear_display_lost;
    AppSettingsEffects settings_effects(*shell);
    CommandRegistry commands;
    SessionWatch session;
    App app{*shell, runtime, service, *url_opener, *autostart, commands, session};
    app.credentials = credentials.get();
    features.attach(app);
    register_features(app, settings_store, settings_effects, profile);
    // The overlay's desktop side: the keyboard that the shortcuts are registered on.
    OverlayRuntime overlay(app);
    set_diagnostics_probes(game_watch_probes(app));
    ReportRuntime reports(app);

    // Second starts, commands, the setup step and window events.
    (*instance)->listen([&app](std::vector<std::string> handed) { show_main(app.shell, platform::take_startup_id(handed)); });
    shell->set_command_handler([&app](platform::CommandRequest request, platform::CommandReply reply) {
        return invoke_handler(app, std::move(request), std::move(reply));
    });
    shell->set_close_handler([&app](std::string_view label) { on_close_requested(app.shell, label); });
    // The launcher out of sight for a while gives back what compositing took. The shell's handler
    // owns the decision: the shell may report a window's sight while it closes down.
    auto renewal = std::make_shared<PageRenewal>(*shell, "main");
    shell->set_sight_handler([renewal](std::string_view label, bool in_sight) {
        renewal->sight_changed(label, in_sight);
    });
    // A window whose web process died has its page loaded again by the shell; the loss is reported
    // like a page's own error (through the gate: once per window and reason in a run).
    shell->set_page_lost_handler([&app](std::string_view label, std::string_view reason) {
        record_report(app, "error", fmt::format("the web process of window {} {}", label, reason), std::nullopt,
                      std::nullopt, std::nullopt);
    });
    shell->set_route(std::string(kDinoRoute), [&app](std::string path, platform::RouteReply reply) {
        serve_dino_route(app, std::move(path), std::move(reply));
    });
    if (auto icon = embedded_pages().read("/brand/logo-round.png")) shell->set_default_icon(*icon);

    // Automated runs may shorten the live feed's back-off unit, so that an end-to-end test sees a
    // minute's worth of reconnects in seconds.
    LiveFeedOptions live_options;
    if (auto unit = automation ? env_milliseconds("ORVANE_TEST_LIVE_BACKOFF_MS") : std::nullopt) {
        live_options.backoff_unit = *unit;
    }
    SetupSteps setup_steps;
    register_feature_setup(setup_steps, overlay, reports, std::move(live_options));
    SetupOptions setup_options{
        // Under WebKitWebDriver the launcher always shows: the driver drives it.
        .minimized = has_flag("--minimized") && !automation,
        .profile_selected = profile,
        .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
        .overlay = overlay.available(),
    };

    // The event loop, until the program ends.
    int code = shell->run([&] { setup(app, setup_steps, setup_options); });

    close_down(app, {.settings = settings_store, .overlay = overlay, .reports = reports, .limit = kShutdownLimit});
    log::info(log::kLib, "stopped, exit code {}", code);
    log::flush();
    return code;
}

}  // namespace orvane
