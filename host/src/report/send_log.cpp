/*
 * Gathers, builds and uploads one log report while the caller waits for the answer. The command
 * unpacks its arguments and hands them to the sender, which collects the snapshot and log on a
 * blocking thread, has build_report mask and cap them, and makes a single upload. Failures travel
 * back as the error text.
 */
#include "report/send_log.hpp"

#include "core/json_writer.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "kernel/app.hpp"
#include "kernel/commands.hpp"
#include "platform/os_info.hpp"
#include "report/diagnostics.hpp"
#include "report/record.hpp"
#include "report/upload.hpp"

namespace orvane {

Task<std::expected<std::string, std::string>> send_log_report(App& app, std::string note,
                                                              std::optional<json::Value> context) {
    // Trimming only decides whether the note is blank; the note goes on untrimmed, and
    // build_report trims it.
    std::string message = trim_white_space(note).empty() ? std::string(kBlankNoteMessage) : std::move(note);
    // The snapshot may wait a moment for the main loop, and the log is a file read: both off the
    // runtime's threads.
    struct Gathered {
        json::Value snapshot;
        std::optional<std::string> log;
    };
    // `mutable` lets the closure move the context out again. The app is held by reference and must
    // outlive this work.
    auto gathering = app.runtime.blocking([&app, context = std::move(context)]() mutable {
        return Gathered{collect_diagnostics(app, std::move(context)), read_app_log_tail()};
    });
    Gathered gathered = co_await std::move(gathering);
    json::Value snapshot = std::move(gathered.snapshot);
    std::optional<std::string> log = std::move(gathered.log);
    std::string os = platform::os_label();
    std::uint64_t at = now_unix_ms();
    std::optional<std::string_view> log_view;
    // The view points into `log`, which must stay alive until build_report has copied the text.
    if (log) log_view = *log;
    ClientReport report = build_report(report_kind::log, message, std::nullopt, std::move(snapshot), log_view, os, at);
    auto uploading = upload_report(app, report);
    UploadOutcome outcome = co_await std::move(uploading);
    // A sent report may still carry an empty id. Both other outcomes become the error, including
    // the one that could be retried.
    if (outcome.kind == UploadOutcome::Kind::sent) co_return std::move(outcome.text);
    co_return std::unexpected(std::move(outcome.text));
}

Task<std::expected<std::string, std::string>> send_log_command(App& app, CommandArgs args) {
    auto note = args.text("note");
    if (!note) co_return std::unexpected(note.error());
    auto context = args.optional_value("context");
    if (!context) co_return std::unexpected(context.error());
    auto sending = send_log_report(app, std::move(*note), std::move(*context));
    auto id = co_await std::move(sending);
    if (!id) co_return std::unexpected(std::move(id.error()));
    std::string reply;
    // The reply is JSON, so the id goes out as a quoted string.
    json::append_string(reply, *id);
    co_return reply;
}

}  // namespace orvane
