#include "report/queue.hpp"

#include <cerrno>
#include <cstring>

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
    if (auto made = platform::make_private_folder(folder); !made) return std::unexpected(platform::describe(made.error()));
    std::string bytes;
    if (!write_client_report_json(report, bytes)) return std::unexpected(std::string("invalid report"));
    std::filesystem::path file = folder / (std::to_string(report.at) + "-" + report.kind + ".json");
    // A whole new file renamed into place: a link planted under the name is replaced, never written
    // through, and a file that cannot be written whole (a full disk) is never left half written.
    int code = 0;
    if (auto written = platform::write_file_atomically(file, bytes, {.mode = 0600, .error_code = &code}); !written)
        return std::unexpected(code ? std::string(std::strerror(code)) : written.error());
    return {};
}

std::expected<void, std::string> save_report(const ClientReport& report) {
    auto dir = reports_dir();
    if (!dir) return std::unexpected(std::string("no data folder"));
    return save_report_in(*dir, report);
}

Task<void> report_task(App& app, ClientReport report) {
    auto uploading = upload_report(app, report);
    UploadOutcome outcome = co_await std::move(uploading);
    if (outcome.kind != UploadOutcome::Kind::retry_later) co_return;
    auto saving = app.runtime.blocking([&report] { (void)save_report(report); });
    co_await std::move(saving);
}

}  // namespace orvane
