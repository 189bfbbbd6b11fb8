#include "platform/emit_batcher.hpp"

#include <algorithm>
#include <utility>

#include "core/json_writer.hpp"
#include "core/log.hpp"

namespace orvane::platform {

namespace {

// What a snapshot or a state is kept as: its event and its key, apart from the plain value
// events, which are kept by their name alone.
std::string kept_kind(std::string_view event, std::string_view key) {
    std::string kind(event);
    kind += '\n';
    kind += key;
    return kind;
}

// One event as an entry of the batch the page's bridge receives: a JSON array of the event's
// name and its payload, which is JSON text. The bridge's __emit catches its handlers' errors, so
// one failing handler does not stop the calls after it.
std::string emit_call(std::string_view event, std::string_view payload_json) {
    std::string out;
    out.reserve(event.size() + payload_json.size() + 8);
    out += '[';
    json::append_string(out, event);
    out += ',';
    out += payload_json.empty() ? std::string_view("null") : payload_json;
    out += ']';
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

EmitBatcher::Entry EmitBatcher::event_entry(bool all, std::string_view label, std::string_view event,
                                            std::string_view payload_json) const {
    Entry entry{all, std::string(label), emit_call(event, payload_json)};
    if (std::ranges::find(value_events_, event) != value_events_.end()) {
        entry.value = true;
        entry.kept = event;
    }
    return entry;
}

void EmitBatcher::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
    add(event_entry(false, label, event, payload_json));
}

void EmitBatcher::emit_all(std::string_view event, std::string_view payload_json) {
    add(event_entry(true, {}, event, payload_json));
}

void EmitBatcher::emit_snapshot_all(std::string_view event, std::string_view payload_json, std::string_view key) {
    Entry entry{true, {}, emit_call(event, payload_json), std::string(key)};
    entry.kept = kept_kind(event, key);
    add(std::move(entry));
}

void EmitBatcher::emit_state_all(std::string_view event, std::string_view payload_json, std::string_view key) {
    Entry entry{true, {}, emit_call(event, payload_json)};
    entry.value = true;
    entry.kept = kept_kind(event, key);
    add(std::move(entry));
}

void EmitBatcher::forget_snapshots(std::string_view event) {
    Entry entry{true};
    entry.forget = std::string(event) + '\n';
    add(std::move(entry));
}

void EmitBatcher::emit_list_all(std::string_view event, std::string_view payload_json, std::string_view list,
                                std::size_t cap) {
    add(Entry{true, {}, emit_call(event, payload_json), {}, std::string(list), std::max<std::size_t>(cap, 1)});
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
    std::size_t size = entry.call.size() + 1;  // with the ',' or '[' before it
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
    Batch& batch = *open_;
    batch.bytes += size;
    batch.has_targeted = batch.has_targeted || !entry.all;
    if (!entry.list.empty()) {
        auto& listed = batch.lists[entry.list];
        listed.push_back(batch.entries.size());
        if (listed.size() > entry.cap) {
            // A flood of one list within one turn: its oldest entry goes, the page would push it
            // out of its list anyway.
            Entry& oldest = batch.entries[listed.front()];
            listed.pop_front();
            batch.bytes -= oldest.call.size() + 1;
            oldest = Entry{};
            ++batch.thinned;
            if (!thinning_) {
                thinning_ = true;
                log::warn(log::kLib, "A flood of {} events: only the newest {} of each turn go to the pages", entry.list,
                          entry.cap);
            }
        }
    }
    batch.entries.push_back(std::move(entry));
    // The places of thinned entries are given back once they are most of the batch, so a flood
    // within one turn holds no more than twice what goes out.
    if (batch.thinned > 64 && batch.thinned * 2 > batch.entries.size()) compact(batch);
}

void EmitBatcher::compact(Batch& batch) {
    std::vector<Entry> kept;
    kept.reserve(batch.entries.size() - batch.thinned);
    batch.lists.clear();
    for (auto& e : batch.entries) {
        if (e.call.empty() && e.forget.empty()) continue;  // thinned out
        if (!e.list.empty()) batch.lists[e.list].push_back(kept.size());
        kept.push_back(std::move(e));
    }
    batch.entries = std::move(kept);
    batch.was_thinned = true;
    batch.thinned = 0;
}

void EmitBatcher::flush(const std::shared_ptr<Batch>& batch) {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        // Sealed from here on: a later event starts a new batch with its own flush.
        if (open_ == batch) open_.reset();
        entries = std::move(batch->entries);
        // A turn that thinned nothing ends a flood: the next one is told of again.
        if (batch->thinned == 0 && !batch->was_thinned) thinning_ = false;
    }
    if (entries.empty()) return;

    for (const auto& e : entries) keep(e);
    for (const auto& label : windows_()) {
        auto& page = pages_[label];
        bool any = false;
        for (const auto& e : entries) {
            if (e.call.empty() || (!e.all && e.label != label)) continue;
            // A loading page gets the kept values and snapshots once it has loaded.
            if (page.loading && !e.kept.empty()) continue;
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
    if (entry.call.empty() || entry.kept.empty()) return;
    kept_[{entry.all ? std::string() : entry.label, entry.kept}] = Kept{entry.call, entry.key, kept_order_++};
}

void EmitBatcher::erase(Page& page, Queue::iterator at) {
    if (!at->key.empty()) {
        page.snapshots.erase(at->number);
        if (auto it = page.by_key.find(at->key); it != page.by_key.end() && it->second == at) page.by_key.erase(it);
    }
    if (!at->list.empty()) {
        // A list's entries leave the queue oldest first, whether sent or thinned out.
        if (auto it = page.lists.find(at->list); it != page.lists.end() && !it->second.empty() && it->second.front() == at) {
            it->second.pop_front();
            if (it->second.empty()) page.lists.erase(it);
        }
    }
    page.bytes -= at->call.size() + 1;
    page.queue.erase(at);
}

void EmitBatcher::enqueue(const std::string& label, Page& page, const Entry& entry) {
    if (!entry.key.empty()) {
        if (auto older = page.by_key.find(entry.key); older != page.by_key.end()) erase(page, older->second);
    }
    auto at = page.queue.insert(page.queue.end(),
                                Waiting{entry.call, entry.key, entry.list, page.numbered++, entry.value});
    page.bytes += entry.call.size() + 1;
    if (!entry.key.empty()) {
        page.by_key.emplace(entry.key, at);
        page.snapshots.emplace(at->number, at);
    }
    if (!entry.list.empty()) {
        auto& listed = page.lists[entry.list];
        listed.push_back(at);
        if (listed.size() > entry.cap) erase(page, listed.front());
    }
    trim(label, page);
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
        // The events as one JSON array: at least one, and then as many as fit in one batch's size
        // (with the closing bracket).
        std::string batch = "[";
        do {
            if (batch.size() > 1) batch += ',';
            batch += page.queue.front().call;
            erase(page, page.queue.begin());
        } while (!page.queue.empty() && batch.size() + page.queue.front().call.size() + 2 <= max_batch_bytes_);
        batch += ']';
        if (page.queue.empty()) page.warned = false;
        ++page.in_flight;
        auto done = [this, label, generation = page.generation] {
            auto it = pages_.find(label);
            if (it == pages_.end() || it->second.generation != generation) return;
            --it->second.in_flight;
            send(label);
        };
        // `page` stays valid: forget_page is never called from inside evaluate.
        evaluate_(label, batch, std::move(done));
    }
    page.sending = false;
}

void EmitBatcher::page_loading(std::string_view label) {
    auto& page = pages_[std::string(label)];
    page.loading = true;
    page.in_flight = 0;
    ++page.generation;
    // The values and snapshots still waiting are kept anyway: the page gets the latest of each
    // once it has loaded, and no older one after them.
    for (auto at = page.queue.begin(); at != page.queue.end();) {
        auto next = std::next(at);
        if (at->value || !at->key.empty()) erase(page, at);
        at = next;
    }
}

void EmitBatcher::page_ready(std::string_view label) {
    auto it = pages_.find(label);
    if (it == pages_.end() || !it->second.loading) return;
    Page& page = it->second;
    page.loading = false;
    // Every kept value and snapshot for this window, oldest first, ahead of the events that
    // waited for the page.
    std::vector<const Kept*> values;
    for (const auto& [target, kept] : kept_) {
        if (target.first.empty() || target.first == label) values.push_back(&kept);
    }
    std::ranges::sort(values, {}, &Kept::order);
    Queue fresh;
    for (const Kept* kept : values) {
        auto at = fresh.insert(fresh.end(), Waiting{kept->call, kept->key, {}, page.numbered++, kept->key.empty()});
        page.bytes += at->call.size() + 1;
        if (!at->key.empty()) {
            page.by_key.emplace(at->key, at);
            page.snapshots.emplace(at->number, at);
        }
    }
    page.queue.splice(page.queue.begin(), fresh);
    // More snapshots than the queue holds: the oldest go, as for a page that falls behind.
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
