#pragma once
// The web processes behind the shell's windows, where the memory a process keeps is worth a
// reload of its page. The GTK shell offers this beside the Shell.
#include <functional>
#include <string_view>

namespace orvane::platform {

class Shell;

class PageProcesses {
public:
    virtual ~PageProcesses() = default;
    // Told, on the main thread, when a window goes out of sight (hidden, or minimised) or comes
    // back into sight.
    virtual void set_sight_handler(std::function<void(std::string_view label, bool in_sight)> handler) = 0;
    // Whether the window's page has been composited since its web process started. A web process
    // that has composited once keeps the GL it loaded for that (on software rendering a few
    // hundred MB) for as long as it lives.
    virtual bool page_composited(std::string_view label) const = 0;
    // Gives the window's page a new web process: the one it has ends, and the page loads again in
    // a new one, as after a lost process but told to no page-lost handler.
    virtual void renew_page(std::string_view label) = 0;
};

// Those of a shell made by make_gtk_shell; none for any other shell.
PageProcesses* page_processes(Shell& shell);

}  // namespace orvane::platform
