#include "app/run.hpp"

#include <cstdlib>
#include <string_view>

#include "app/assets.hpp"
#include "app/manifest.hpp"
#include "auth/data_dir.hpp"
#include "core/log.hpp"
#include "platform/shell.hpp"

namespace orvane {

namespace {

bool has_flag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == flag) return true;
    }
    return false;
}

platform::WindowOptions window_options(const WindowConfig& c) {
    platform::WindowOptions o;
    o.label = c.label;
    o.title = c.title;
    o.path = "/" + std::string(c.url);
    o.width = c.width;
    o.height = c.height;
    o.min_width = c.min_width;
    o.min_height = c.min_height;
    o.center = c.center;
    o.decorations = c.decorations;
    o.resizable = c.resizable;
    o.focus = c.focus;
    o.transparent = c.transparent;
    o.always_on_top = c.always_on_top;
    o.skip_taskbar = c.skip_taskbar;
    // The overlay floats over the game unmanaged: a managed frame would swallow its clicks.
    o.popup = c.transparent && !c.focus;
    return o;
}

}  // namespace

int run(int argc, char** argv) {
    const Manifest& m = manifest();
    auto data_dir = app_data_dir();
    if (!data_dir) {
        log::error(log::kLib, "no data folder: {}", data_dir.error());
        return 1;
    }
    if (!log::init(*data_dir / "logs")) log::warn(log::kLib, "cannot open the log file");

    // WebKitWebDriver starts the program with --automation and its inspector address.
    bool automation = has_flag(argc, argv, "--automation") && std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    bool minimized = has_flag(argc, argv, "--minimized");

    platform::ShellOptions options;
    options.app_name = m.product_name;
    options.app_version = m.version;
    options.assets = &AssetTable::embedded();
    options.data_dir = *data_dir;
    options.page_may_call = [&m](std::string_view op) { return m.page_may_call(op); };
    options.automation = automation;
    auto shell = platform::make_gtk_shell(std::move(options));

    int code = shell->run([&] {
        log::info(log::kLib, "Orvane {} starting", m.version);
        if (auto icon = AssetTable::embedded().read("/brand/logo-round.png")) shell->set_default_icon(*icon);
        const WindowConfig* main_config = m.window("main");
        if (auto created = shell->create_window(window_options(*main_config)); !created) {
            log::error(log::kLib, "main window failed: {}", created.error());
            shell->quit(1);
            return;
        }
        shell->set_close_handler([&shell](std::string_view label) {
            if (label == "main") {
                shell->hide(label);
                shell->emit("main", "main://visible", "false");
            }
        });
        if (!minimized || automation) {
            shell->show("main");
            shell->emit("main", "main://visible", "true");
        }
    });
    log::flush();
    return code;
}

}  // namespace orvane
