/*
 * Works out what a process runs and as whom, from text its caller has already read from /proc.
 * Nothing here opens a file or asks the X server, so the functions can be called with made-up
 * text. The loader test decides whether the command line is looked at in addition to the
 * executable path.
 */
#include "platform/window_system.hpp"

#include <charconv>

namespace orvane::platform {

namespace {

std::string_view file_name(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Setting bit 0x20 folds ASCII capitals to small letters, so ".EXE" matches too.
bool ends_with_exe(std::string_view s) {
    if (s.size() < 4) return false;
    auto ext = s.substr(s.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'e' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 'e';
}

}  // namespace

// The whole file name must match: "/usr/bin/wine64" is a loader, "/opt/wine/tool" is not.
bool is_windows_loader(std::string_view exe) {
    static constexpr std::string_view kLoaders[] = {"wine", "wine64", "wine-preloader", "wine64-preloader"};
    auto name = file_name(exe);
    for (auto loader : kLoaders) {
        if (name == loader) return true;
    }
    return false;
}

std::optional<std::string> resolve_image_path(std::string_view exe, std::string_view cmdline) {
    if (exe.empty()) return std::nullopt;
    if (!is_windows_loader(exe)) return std::string(exe);
    // The loader's arguments: the first one naming a Windows program is what runs.
    while (!cmdline.empty()) {
        auto end = cmdline.find('\0');
        // Without a closing NUL, end is npos and substr takes all that is left, so an unterminated
        // last argument is still tested.
        auto arg = cmdline.substr(0, end);
        if (ends_with_exe(arg)) return std::string(arg);
        if (end == std::string_view::npos) break;
        cmdline.remove_prefix(end + 1);
    }
    // No argument names a Windows program, so the loader itself is the answer.
    return std::string(exe);
}

std::optional<std::uint32_t> effective_uid(std::string_view status) {
    static constexpr std::string_view kUid = "Uid:";
    std::size_t at = 0;
    while (at < status.size()) {
        auto end = status.find('\n', at);
        auto line = status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Tested at line starts only, so the same text later in a line does not match.
        if (line.starts_with(kUid)) {
            // Real, effective, saved and file-system ids; the second one counts.
            auto rest = line.substr(kUid.size());
            std::uint32_t ids[2] = {};
            for (auto& id : ids) {
                // from_chars skips no white space, so the tabs between the ids are removed first.
                // "Uid:\t1000\t0\t0\t0" fills ids with 1000 and 0 and returns 0.
                auto begin = rest.find_first_not_of(" \t");
                if (begin == std::string_view::npos) return std::nullopt;
                rest.remove_prefix(begin);
                auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
                if (ec != std::errc()) return std::nullopt;
                rest.remove_prefix(static_cast<std::size_t>(p - rest.data()));
            }
            return ids[1];
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace orvane::platform
