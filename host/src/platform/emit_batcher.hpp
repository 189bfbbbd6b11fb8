#pragma once
// Batches the events the host sends to its pages. Emits from any thread collect in an open
// batch; the first emit of a batch schedules one flush on the main thread, and the flush runs
// the whole batch as one script per window. A task dispatched through the batcher seals the
// open batch, so events and tasks keep the one order they were submitted in. A page that is
// still loading gets its scripts once it is ready, in the same order.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class EmitBatcher {
public:
    using Task = std::function<void()>;
    // Queues a task for the main thread, in submission order. Called with the batcher's lock
    // held (that is what keeps flushes and tasks in order), so it must not call back into the
    // batcher.
    using Dispatch = std::function<void(Task)>;
    // Main thread: the labels of the windows that exist now.
    using Windows = std::function<std::vector<std::string>()>;
    // Main thread: runs a script in one window's page.
    using Evaluate = std::function<void(std::string_view label, std::string_view script)>;

    // A batch stops taking events once its script would pass this size; the next event starts
    // a new batch. A single larger event still goes, alone in its batch.
    static constexpr std::size_t kDefaultMaxBatchBytes = 256 * 1024;

    EmitBatcher(Dispatch dispatch, Windows windows, Evaluate evaluate,
                std::size_t max_batch_bytes = kDefaultMaxBatchBytes);
    EmitBatcher(const EmitBatcher&) = delete;
    EmitBatcher& operator=(const EmitBatcher&) = delete;

    // Safe from any thread. `payload_json` is JSON text; empty means null. An event for a
    // label without a window is dropped when its batch is flushed.
    void emit(std::string_view label, std::string_view event, std::string_view payload_json);
    void emit_all(std::string_view event, std::string_view payload_json);
    // Runs `task` on the main thread after every event emitted before this call and before
    // every event emitted after it. Safe from any thread.
    void dispatch(Task task);

    // Main thread. A window's page is loading: its scripts wait, in order, until it is ready.
    void page_loading(std::string_view label);
    // Main thread. The page has loaded: the scripts that waited for it run now, in order.
    void page_ready(std::string_view label);
    // Main thread. The window is gone: what waited for it is dropped.
    void forget_page(std::string_view label);

private:
    struct Entry {
        bool all = false;   // for every window, else for `label`'s
        std::string label;
        std::string call;
    };
    struct Batch {
        std::vector<Entry> entries;
        std::size_t bytes = 0;
        bool has_targeted = false;  // some entry is for one window only
    };

    void add(Entry entry);
    void flush(const std::shared_ptr<Batch>& batch);

    Dispatch dispatch_;
    Windows windows_;
    Evaluate evaluate_;
    std::size_t max_batch_bytes_;
    std::mutex mutex_;
    std::shared_ptr<Batch> open_;  // guarded by mutex_; null when no batch takes events
    // Main thread only: the pages still loading and the scripts waiting for each.
    std::map<std::string, std::vector<std::string>, std::less<>> waiting_;
};

}  // namespace orvane::platform
