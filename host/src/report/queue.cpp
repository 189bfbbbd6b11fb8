#include "report/queue.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "auth/data_dir.hpp"
#include "kernel/app.hpp"
#include "report/upload.hpp"

namespace orvane {

std::optional<std::filesystem::path> reports_dir() {
    auto dir = app_data_dir();
    if (!dir) return std::nullopt;
    return *dir / "reports";
}

void save_report_in(const std::filesystem::path& folder, const ClientReport& report) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    std::string bytes;
    if (!write_client_report_json(report, bytes)) return;
    std::filesystem::path file = folder / (std::to_string(report.at) + "-" + report.kind + ".json");
    // A link planted in the queue must not redirect the write elsewhere.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

void save_report(const ClientReport& report) {
    if (auto dir = reports_dir()) save_report_in(*dir, report);
}

Task<void> report_task(App& app, ClientReport report) {
    auto uploading = upload_report(app, report);
    UploadOutcome outcome = co_await std::move(uploading);
    if (outcome.kind != UploadOutcome::Kind::retry_later) co_return;
    auto saving = app.runtime.blocking([&report] { save_report(report); });
    co_await std::move(saving);
}

}  // namespace orvane
