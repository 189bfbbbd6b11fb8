/*
 * Binds two command names to their handlers: report_error has its arguments unpacked into a struct
 * and handed to record_report, while send_log goes straight to a handler defined elsewhere.
 */
#include "report/commands.hpp"

#include "kernel/app.hpp"
#include "report/gate.hpp"
#include "report/send_log.hpp"

namespace orvane {

namespace {

struct ReportErrorArgs {
    std::string kind;
    std::string message;
    std::optional<std::string> stack;
    std::optional<json::Value> context;
    static constexpr auto command_args() {
        return std::tuple{arg("kind", &ReportErrorArgs::kind), arg("message", &ReportErrorArgs::message),
                          arg("stack", &ReportErrorArgs::stack), arg("context", &ReportErrorArgs::context)};
    }
};

}  // namespace

void register_report_commands(CommandRegistry& commands) {
    commands.add_typed<ReportErrorArgs>("report_error", [](App& app, ReportErrorArgs args) {
        // Only an exact "hang" keeps its kind; anything else, such as "Hang", "game_crash" or an
        // empty string, is recorded as "error".
        record_report(app, args.kind == "hang" ? "hang" : "error", std::move(args.message), std::move(args.stack),
                      std::move(args.context), std::nullopt);
        return null_answer();
    });
    commands.add_async("send_log", send_log_command);
}

}  // namespace orvane
