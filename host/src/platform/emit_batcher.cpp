#include "platform/emit_batcher.hpp"

#include <algorithm>
#include <utility>

#include "core/json_writer.hpp"
#include "core/log.hpp"

namespace orvane::platform {

namespace {

// One event as the page's bridge receives it. A JSON string is also a JavaScript string
// literal, and the payload is JSON text. The bridge's __emit catches its handlers' errors, so
// one failing handler does not stop the calls after it.
std::string emit_call(std::string_view event, std::string_view payload_json) {
    static constexpr std::string_view kPrefix = "window.__ORVANE__&&window.__ORVANE__.__emit(";
    std::string out;
    out.reserve(kPrefix.size() + event.size() + payload_json.size() + 8);
    out += kPrefix;
    json::append_string(out, event);
    out += ',';
    out += payload_json.empty() ? std::string_view("null") : payload_json;
    out += ')';
    return out;
}

}  // namespace

EmitBatcher::EmitBatcher(Dispatch dispatch, Windows windows, Evaluate evaluate, std::size_t max_batch_bytes,
                         std::size_t max_waiting_bytes, std::vector<std::string> value_events)
    : dispatch_(std::move(dispatch)),
      windows_(std::move(windows)),
      evaluate_(std::move(evaluate)),
      max_batch_bytes_(max_batch_bytes),
      max_waiting_bytes_(max_waiting_bytes),
      value_events_(std::move(value_events)) {}

// A snapshot's key is its event's name and the emitter's key: two events never share one.
EmitBatcher::Entry EmitBatcher::snapshot(bool all, std::string_view label, std::string_view event,
                                         std::string_view payload_json, std::string_view key) const {
    std::string full(event);
    full += '\n';
    full += key;
    return Entry{all, std::string(label), emit_call(event, payload_json), std::move(full), {}};
}

void EmitBatcher::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
    if (std::ranges::find(value_events_, event) != value_events_.end()) {
        add(snapshot(false, label, event, payload_json, event));
        return;
    }
    add(Entry{false, std::string(label), emit_call(event, payload_json), {}, {}});
}

void EmitBatcher::emit_all(std::string_view event, std::string_view payload_json) {
    if (std::ranges::find(value_events_, event) != value_events_.end()) {
        add(snapshot(true, {}, event, payload_json, event));
        return;
    }
    add(Entry{true, {}, emit_call(event, payload_json), {}, {}});
}

void EmitBatcher::emit_snapshot_all(std::string_view event, std::string_view payload_json, std::string_view key) {
    add(snapshot(true, {}, event, payload_json, key));
}

void EmitBatcher::forget_snapshots(std::string_view event) {
    Entry entry;
    entry.all = true;
    entry.forget = std::string(event) + '\n';
    add(std::move(entry));
}

void EmitBatcher::dispatch(Task task) {
    // Queued under the lock: an event that joined the open batch before this call has its flush
    // queued already, and one that comes after finds no open batch and queues a new flush after
    // the task.
    std::lock_guard lock(mutex_);
    open_.reset();
    dispatch_(std::move(task));
}

void EmitBatcher::add(Entry entry) {
    std::size_t size = entry.call.size() + 1;  // with its ';'
    std::lock_guard lock(mutex_);
    if (open_ && !open_->entries.empty() && open_->bytes + size > max_batch_bytes_) open_.reset();
    if (!open_) {
        // The flush is queued before the batch opens, so a failing dispatch leaves no batch that
        // would never be flushed. It is queued under the lock, so no task sealing this batch can
        // get ahead of it.
        auto batch = std::make_shared<Batch>();
        dispatch_([this, batch] { flush(batch); });
        open_ = std::move(batch);
    }
    open_->bytes += size;
    open_->has_targeted = open_->has_targeted || !entry.all;
    open_->entries.push_back(std::move(entry));
}

void EmitBatcher::flush(const std::shared_ptr<Batch>& batch) {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        // Sealed from here on: a later event starts a new batch with its own flush.
        if (open_ == batch) open_.reset();
        entries = std::move(batch->entries);
    }
    if (entries.empty()) return;

    for (const auto& e : entries) keep(e);
    for (const auto& label : windows_()) {
        auto& page = pages_[label];
        bool any = false;
        for (const auto& e : entries) {
            if (!e.all && e.label != label) continue;
            if (!e.forget.empty()) continue;
            // A loading page gets the kept snapshots once it has loaded.
            if (page.loading && !e.key.empty()) continue;
            enqueue(label, page, e);
            any = true;
        }
        if (any) send(label);
    }
}

void EmitBatcher::keep(const Entry& entry) {
    if (!entry.forget.empty()) {
        std::erase_if(kept_, [&](const auto& item) { return item.first.second.starts_with(entry.forget); });
        return;
    }
    if (entry.key.empty()) return;
    kept_[{entry.all ? std::string() : entry.label, entry.key}] = Kept{entry.call, kept_order_++};
}

void EmitBatcher::erase(Page& page, Queue::iterator at) {
    if (!at->key.empty()) {
        page.snapshots.erase(at->number);
        if (auto it = page.by_key.find(at->key); it != page.by_key.end() && it->second == at) page.by_key.erase(it);
    }
    page.bytes -= at->call.size() + 1;
    page.queue.erase(at);
}

void EmitBatcher::enqueue(const std::string& label, Page& page, const Entry& entry) {
    append(page, entry.call, entry.key);
    trim(label, page);
}

void EmitBatcher::append(Page& page, std::string call, std::string key) {
    if (!key.empty()) {
        if (auto older = page.by_key.find(key); older != page.by_key.end()) erase(page, older->second);
    }
    page.bytes += call.size() + 1;
    auto at = page.queue.insert(page.queue.end(), Waiting{std::move(call), std::move(key), page.numbered++});
    if (!at->key.empty()) {
        page.by_key.emplace(at->key, at);
        page.snapshots.emplace(at->number, at);
    }
}

void EmitBatcher::trim(const std::string& label, Page& page) {
    while (page.bytes > max_waiting_bytes_ && !page.snapshots.empty()) {
        if (!page.warned) {
            page.warned = true;
            log::warn(log::kLib, "The {} page falls behind its events; dropping the oldest state updates", label);
        }
        erase(page, page.snapshots.begin()->second);
    }
}

void EmitBatcher::send(const std::string& label) {
    auto found = pages_.find(label);
    if (found == pages_.end()) return;
    Page& page = found->second;
    if (page.sending) return;  // the loop below goes on
    page.sending = true;
    while (!page.loading && page.in_flight < kMaxScriptsInFlight && !page.queue.empty()) {
        std::string script;
        // At least one event, and then as many as fit in one batch's size.
        do {
            if (!script.empty()) script += ';';
            script += page.queue.front().call;
            erase(page, page.queue.begin());
        } while (!page.queue.empty() && script.size() + page.queue.front().call.size() + 1 <= max_batch_bytes_);
        if (page.queue.empty()) page.warned = false;
        ++page.in_flight;
        auto done = [this, label, generation = page.generation] {
            auto it = pages_.find(label);
            if (it == pages_.end() || it->second.generation != generation) return;
            --it->second.in_flight;
            send(label);
        };
        // `page` stays valid: forget_page is never called from inside evaluate.
        evaluate_(label, script, std::move(done));
    }
    page.sending = false;
}

void EmitBatcher::page_loading(std::string_view label) {
    auto& page = pages_[std::string(label)];
    page.loading = true;
    page.in_flight = 0;
    ++page.generation;
    // The snapshots still waiting are kept anyway; the new page gets them when it has loaded.
    while (!page.snapshots.empty()) erase(page, page.snapshots.begin()->second);
}

void EmitBatcher::page_ready(std::string_view label) {
    auto it = pages_.find(label);
    if (it == pages_.end() || !it->second.loading) return;
    Page& page = it->second;
    page.loading = false;
    // Every kept snapshot for this window, oldest first, then the events that waited.
    struct Value {
        std::uint64_t order;
        const std::string* key;
        const std::string* call;
    };
    std::vector<Value> values;
    for (const auto& [target, kept] : kept_) {
        if (target.first.empty() || target.first == label) values.push_back({kept.order, &target.second, &kept.call});
    }
    std::ranges::sort(values, {}, &Value::order);
    Queue waited;
    waited.splice(waited.end(), page.queue);
    page.bytes = 0;
    page.by_key.clear();
    page.snapshots.clear();
    for (const auto& value : values) append(page, *value.call, *value.key);
    for (auto& w : waited) append(page, std::move(w.call), {});
    trim(it->first, page);
    send(it->first);
}

void EmitBatcher::forget_page(std::string_view label) {
    if (auto it = pages_.find(label); it != pages_.end()) pages_.erase(it);
    std::erase_if(kept_, [&](const auto& item) { return item.first.first == label; });
}

std::size_t EmitBatcher::waiting_bytes(std::string_view label) const {
    auto it = pages_.find(label);
    return it == pages_.end() ? 0 : it->second.bytes;
}

}  // namespace orvane::platform
