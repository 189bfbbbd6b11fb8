#include "report/queue.hpp"

#include <cerrno>
#include <cstring>

#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "platform/data_dir.hpp"
#include "kernel/app.hpp"
#include "platform/files.hpp"
#include "report/upload.hpp"

namespace orvane {

std::optional<std::filesystem::path> reports_dir() {
    auto dir = platform::app_data_dir();
    if (!dir) return std::nullopt;
    return *dir / "reports";
}

std::expected<void, std::string> save_report_in(const std::filesystem::path& folder, const ClientReport& report) {
    // The queue folder must be a real folder of the user's: a link in its place is never written
    // through, and its target's mode is never changed.
    if (auto made = platform::make_private_folder(folder); !made) {
        const std::string reason = platform::describe(made.error());
        log::warn(log::kReport, "report {} not queued: the folder {} is {}", report.kind, folder.string(), reason);
        return std::unexpected(reason);
    }
    std::string bytes;
    if (!write_client_report_json(report, bytes)) {
        log::warn(log::kReport, "report {} not queued: it does not write as JSON", report.kind);
        return std::unexpected(std::string("invalid report"));
    }
    std::filesystem::path file = folder / (std::to_string(report.at) + "-" + report.kind + ".json");
    // A whole new file renamed into place: a link planted under the name is replaced, never written
    // through, and a file that cannot be written whole (a full disk) is never left half written.
    int code = 0;
    if (auto written = platform::write_file_atomically(file, bytes, {.mode = 0600, .error_code = &code}); !written) {
        log::warn(log::kReport, "report {} not queued: {}", report.kind, written.error());
        return std::unexpected(code ? std::string(std::strerror(code)) : written.error());
    }
    return {};
}

std::expected<void, std::string> save_report(const ClientReport& report) {
    auto dir = reports_dir();
    if (!dir) {
        log::warn(log::kReport, "report {} not queued: no data folder", report.kind);
        return std::unexpected(std::string("no data folder"));
    }
    return save_report_in(*dir, report);
}

std::string report_unqueued_text(std::string_view reason) {
    return std::string(kReportUnqueuedText) + ": " + std::string(reason);
}

Task<void> report_task(App& app, ClientReport report) {
    auto uploading = upload_report(app, report);
    UploadOutcome outcome = co_await std::move(uploading);
    if (outcome.kind != UploadOutcome::Kind::retry_later) co_return;
    auto saving = app.runtime.blocking([&report] { return save_report(report); });
    auto saved = co_await std::move(saving);
    if (saved) co_return;
    // The report is lost: the player hears of it, so a problem they met is not thought reported.
    std::string payload;
    json::append_string(payload, report_unqueued_text(saved.error()));
    app.emit_all(kReportUnqueuedEvent, std::move(payload));
}

}  // namespace orvane
