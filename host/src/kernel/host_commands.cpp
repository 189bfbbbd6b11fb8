/*
 * Registers the command that lets a page open a web link through the desktop, after checking that
 * the link is a plain http or https URL.
 */
#include "kernel/host_commands.hpp"

#include "core/url.hpp"
#include "kernel/app.hpp"

namespace orvane {

bool is_openable_url(std::string_view text) {
    // The parser would strip these silently; the text we check must be the text we open.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    // The empty check comes first because front() and back() need at least one character.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
    auto url = parse_url(text);
    return url && (url->scheme == "http" || url->scheme == "https");
}

namespace {

struct OpenUrlArgs {
    std::string url;
    static constexpr auto command_args() { return std::tuple{arg("url", &OpenUrlArgs::url)}; }
};

}  // namespace

void register_host_commands(CommandRegistry& commands) {
    // add_typed decodes the record first, so a missing or non-string url is answered before this
    // body runs.
    commands.add_typed<OpenUrlArgs>("open_url", [](App& app, OpenUrlArgs args) -> platform::CommandResult {
        if (!is_openable_url(args.url)) return std::unexpected(std::string("Liên kết không hợp lệ"));
        auto opened = app.url_opener.open(args.url);
        if (!opened) return std::unexpected(opened.error());
        return null_answer();
    });
}

}  // namespace orvane
