#pragma once
// Batches the events the host sends to its pages. Emits from any thread collect in an open
// batch; the first emit of a batch schedules one flush on the main thread, and the flush hands
// the whole batch to each window's page at once. A task dispatched through the batcher seals the
// open batch, so events and tasks keep the one order they were submitted in.
//
// Each window has its own queue between the batches and its page. A page gets a batch only
// while fewer than kMaxScriptsInFlight of its batches are unanswered, and a page that is still
// loading gets none; what waits meanwhile goes out, in order, once the page takes batches again.
// A snapshot event (one whose newer copy replaces the older, such as a position) replaces the
// waiting one of the same key, and when a queue passes its size limit the oldest snapshots are
// dropped first, with one warning. A list event (one that only adds to a bounded list on the
// page, such as a kill) is thinned to the newest of its list, both within one main-loop turn's
// batch and while it waits for a page. Other events are never dropped.
//
// A page that loads or loads again (its web process lost) starts empty, so the batcher keeps the
// latest of every snapshot, of every state (emit_state_all) and of every value event (an event
// named in `value_events`, such as the sign-in state or the voice state, which the host sends only
// when it changes). While a page loads, these wait in that memory rather than in its queue; once
// it has loaded they all go to it, in the order they were emitted, ahead of the other events that
// waited for it. Values and states are never replaced or dropped on their way to a page that is
// up. List events and other events are not kept: a page loaded again starts its lists afresh.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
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
    // Main thread: once the page has taken a batch (or could not), on the main thread.
    using Done = std::function<void()>;
    // Main thread: hands a batch to one window's page, and calls `done` when the page answers. The
    // batch is JSON text, an array of [event, payload] pairs, for the page's bridge to call
    // __emit(event, payload) with each in order. It is data, never code: a script made of each
    // batch would be compiled afresh every time and kept in the engine's code cache.
    using Evaluate = std::function<void(std::string_view label, std::string_view batch, Done done)>;

    // A batch stops taking events once its text would pass this size; the next event starts
    // a new batch. A single larger event still goes, alone in its batch.
    static constexpr std::size_t kDefaultMaxBatchBytes = 256 * 1024;
    // Past this size of waiting events, a window's queue drops its oldest snapshots.
    static constexpr std::size_t kDefaultMaxWaitingBytes = 4 * 1024 * 1024;
    static constexpr unsigned kMaxScriptsInFlight = 2;

    EmitBatcher(Dispatch dispatch, Windows windows, Evaluate evaluate,
                std::size_t max_batch_bytes = kDefaultMaxBatchBytes,
                std::size_t max_waiting_bytes = kDefaultMaxWaitingBytes,
                std::vector<std::string> value_events = {});
    EmitBatcher(const EmitBatcher&) = delete;
    EmitBatcher& operator=(const EmitBatcher&) = delete;

    // Safe from any thread. `payload_json` is JSON text; empty means null. An event for a
    // label without a window is dropped when its batch is flushed.
    void emit(std::string_view label, std::string_view event, std::string_view payload_json);
    void emit_all(std::string_view event, std::string_view payload_json);
    // To every window, as a snapshot: while it waits for a page, a later snapshot with the same
    // `key` replaces it. `key` is not empty.
    void emit_snapshot_all(std::string_view event, std::string_view payload_json, std::string_view key);
    // To every window, as an entry of a bounded list on the page: of the events of one `list`
    // (not empty), at most the newest `cap` go out per main-loop turn, and at most the newest
    // `cap` wait for a page that falls behind. The page keeps no more of them anyway.
    void emit_list_all(std::string_view event, std::string_view payload_json, std::string_view list, std::size_t cap);
    // To every window, as the state of `key` (not empty): it reaches a page that is up as any
    // event does, and a page that loads later gets the latest of each key.
    void emit_state_all(std::string_view event, std::string_view payload_json, std::string_view key);
    // Drops the kept snapshots and states of `event` (for example those of a player who signed out): a page
    // that loads after this call gets none of them. Ordered with the emits. Safe from any thread.
    void forget_snapshots(std::string_view event);
    // Runs `task` on the main thread after every event emitted before this call and before
    // every event emitted after it. Safe from any thread.
    void dispatch(Task task);

    // Main thread. A window's page is loading: its batches wait, in order, until it is ready.
    void page_loading(std::string_view label);
    // Main thread. The page has loaded: the batches that waited for it go now, in order.
    void page_ready(std::string_view label);
    // Main thread. The window is gone: what waited for it is dropped.
    void forget_page(std::string_view label);

    // Main thread: how many bytes of events wait for the window's page.
    std::size_t waiting_bytes(std::string_view label) const;

private:
    struct Entry {
        bool all = false;   // for every window, else for `label`'s
        std::string label;
        std::string call;   // empty once thinned out of its batch
        std::string key;    // a snapshot's key; empty for other events
        std::string list;   // a list event's list; empty for other events
        std::size_t cap = 0;
        bool value = false;  // a value or a state: kept, but never replaced or dropped on its way
        std::string kept;    // what the batcher keeps it as (kept_kind); empty: not kept
        std::string forget;  // not empty: no event; the kept snapshots and states of this event go
    };
    // The latest value or snapshot of one key, for the pages that load later.
    struct Kept {
        std::string call;
        std::string key;  // a snapshot's key; empty for a value
        std::uint64_t order = 0;
    };
    struct Batch {
        std::vector<Entry> entries;
        std::size_t bytes = 0;
        bool has_targeted = false;  // some entry is for one window only
        std::size_t thinned = 0;    // list entries thinned out, whose places are still in `entries`
        bool was_thinned = false;   // some list entry was thinned out and its place given back
        // The list events in the batch by list, oldest first, as indexes into `entries`.
        std::map<std::string, std::deque<std::size_t>, std::less<>> lists;
    };

    // One window's events on their way to its page. Main thread only.
    struct Waiting {
        std::string call;
        std::string key;  // a snapshot's key; empty for other events
        std::string list;  // a list event's list; empty for other events
        std::uint64_t number = 0;
        bool value = false;  // a value or a state: a page that loads again gets the kept one instead
    };
    using Queue = std::list<Waiting>;
    struct Page {
        bool loading = false;
        bool sending = false;          // inside send(): a `done` called meanwhile only counts
        bool warned = false;           // snapshots dropped since the queue was last empty
        unsigned in_flight = 0;
        std::uint64_t generation = 0;  // a reload forgets the answers still owed
        std::uint64_t numbered = 0;
        Queue queue;
        std::size_t bytes = 0;
        // The waiting snapshots by key, and by number (oldest first).
        std::map<std::string, Queue::iterator, std::less<>> by_key;
        std::map<std::uint64_t, Queue::iterator> snapshots;
        // The waiting list events by list, oldest first.
        std::map<std::string, std::deque<Queue::iterator>, std::less<>> lists;
    };

    Entry event_entry(bool all, std::string_view label, std::string_view event, std::string_view payload_json) const;
    void add(Entry entry);
    static void compact(Batch& batch);
    void flush(const std::shared_ptr<Batch>& batch);
    void keep(const Entry& entry);
    void enqueue(const std::string& label, Page& page, const Entry& entry);
    void trim(const std::string& label, Page& page);
    static void erase(Page& page, Queue::iterator at);
    void send(const std::string& label);

    Dispatch dispatch_;
    Windows windows_;
    Evaluate evaluate_;
    std::size_t max_batch_bytes_;
    std::size_t max_waiting_bytes_;
    std::vector<std::string> value_events_;
    std::mutex mutex_;
    std::shared_ptr<Batch> open_;  // guarded by mutex_; null when no batch takes events
    bool thinning_ = false;        // guarded by mutex_: list events are being thinned out
    // Main thread only: the queue of each window that has had events.
    std::map<std::string, Page, std::less<>> pages_;
    // Main thread only: the latest value, snapshot or state of each kind, by the window it is for
    // ("" for every window) and its kind (the event's name, and a snapshot's or state's key after
    // a newline).
    std::map<std::pair<std::string, std::string>, Kept> kept_;
    std::uint64_t kept_order_ = 0;
};

}  // namespace orvane::platform
