#include "report/flush.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/json_reader.hpp"
#include "core/time.hpp"
#include "kernel/app.hpp"
#include "kernel/flags.hpp"
#include "platform/files.hpp"
#include "platform/os_info.hpp"
#include "report/queue.hpp"

namespace orvane {

namespace fs = std::filesystem;

namespace {

bool listed(const fs::path& p) {
    std::string name = p.filename().native();
    std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "json") == 0;
}

// Queue files are removed by name only, inside the queue folder itself; a failure leaves the file
// for the next start.
void remove_file(const fs::path& p) { (void)platform::remove_file_in(p.parent_path(), p.filename()); }

// A queued report is at most 96 KiB of JSON; anything much larger was not written by the queue.
constexpr std::size_t kQueuedReportMaxBytes = 1024 * 1024;


const std::string* string_member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find(key);
    return m ? m->if_string() : nullptr;
}

}  // namespace

std::optional<ClientReport> rebuild_queued_report(std::string_view bytes, std::uint64_t now_ms) {
    json::ReadOptions options;
    options.max_depth = 128;
    auto parsed = json::parse(bytes, options);
    if (!parsed) return std::nullopt;
    const json::Value& v = *parsed;
    const std::string* kind = string_member(v, "kind");
    const std::string* message = string_member(v, "message");
    const std::string* stack = string_member(v, "stack");
    const std::string* log = string_member(v, "log");
    const std::string* os = string_member(v, "os");
    std::optional<json::Value> context;
    if (const json::Value* c = v.find("context")) context = *c;
    std::uint64_t at = now_ms;
    if (const json::Value* a = v.find("at")) {
        if (const json::Number* n = a->if_number()) at = n->as_u64().value_or(now_ms);
    }
    std::optional<std::string_view> stack_view, log_view;
    if (stack) stack_view = *stack;
    if (log) log_view = *log;
    return build_report(kind ? std::string_view(*kind) : report_kind::panic,
                        message ? std::string_view(*message) : std::string_view(), stack_view, std::move(context),
                        log_view, os ? std::string_view(*os) : platform::kDefaultOsLabel, at);
}

namespace {

Task<void> run_blocking(FlushEnv& env, std::function<void()> work) {
    if (!env.blocking) {
        work();
        co_return;
    }
    auto running = env.blocking(std::move(work));
    co_await std::move(running);
}

struct QueuedFile {
    fs::path path;
    std::chrono::system_clock::time_point modified;
};

// The queue's own files: the folder must be a real folder of the user's (a link in its place is
// refused, silently, and nothing in it is touched); links and anything else in it are passed over.
std::vector<QueuedFile> list_queue(const fs::path& folder) {
    std::vector<QueuedFile> files;
    auto entries = platform::list_folder(folder);
    if (!entries) return files;
    for (auto& entry : *entries) {
        if (listed(entry.path)) files.push_back({std::move(entry.path), entry.modified});
    }
    return files;
}

// The file's report when it is to be sent; otherwise the file is deleted and none returned.
std::optional<ClientReport> take_eligible(const QueuedFile& file, bool within_newest, FlushEnv& env) {
    // A time in the future leaves the age undetermined, which counts as fresh.
    const auto now = env.wall_now();
    const bool fresh = file.modified > now || now - file.modified <= kFlushMaxAge;
    std::optional<ClientReport> report;
    if (within_newest && fresh && CRASH_REPORTS_ENABLED.load()) {
        auto bytes = platform::read_file(file.path, {.max_bytes = kQueuedReportMaxBytes, .within = file.path.parent_path()});
        if (bytes) report = rebuild_queued_report(*bytes, unix_ms(now));
    }
    if (!report) remove_file(file.path);
    return report;
}

}  // namespace

Task<void> flush_folder(fs::path folder, FlushEnv env) {
    auto waiting = env.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kFlushDelay));
    co_await std::move(waiting);

    std::vector<QueuedFile> paths;
    auto listing = run_blocking(env, [&] { paths = list_queue(folder); });
    co_await std::move(listing);
    std::size_t skip = paths.size() > kFlushNewest ? paths.size() - kFlushNewest : 0;

    for (std::size_t i = 0; i < paths.size(); ++i) {
        const fs::path& path = paths[i].path;
        std::optional<ClientReport> report;
        auto preparing = run_blocking(env, [&] { report = take_eligible(paths[i], i >= skip, env); });
        co_await std::move(preparing);
        if (!report) continue;
        auto uploading = env.upload(*report);
        UploadOutcome outcome = co_await std::move(uploading);
        if (outcome.kind == UploadOutcome::Kind::retry_later) co_return;
        auto removing = run_blocking(env, [&] { remove_file(path); });
        co_await std::move(removing);
    }
}

Task<void> flush_reports(App& app) {
    auto folder = reports_dir();
    if (!folder) co_return;
    FlushEnv env;
    env.sleep = [](std::chrono::milliseconds d) { return sleep_for(d); };
    env.upload = [&app](const ClientReport& report) { return upload_report(app, report); };
    env.wall_now = [] { return std::chrono::system_clock::now(); };
    env.blocking = [&app](std::function<void()> work) { return app.runtime.blocking(std::move(work)); };
    auto flushing = flush_folder(std::move(*folder), std::move(env));
    co_await std::move(flushing);
}

}  // namespace orvane
