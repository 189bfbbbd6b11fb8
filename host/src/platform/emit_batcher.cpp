#include "platform/emit_batcher.hpp"

#include <utility>

#include "core/json_writer.hpp"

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

void append_call(std::string& script, const std::string& call) {
    if (!script.empty()) script += ';';
    script += call;
}

}  // namespace

EmitBatcher::EmitBatcher(Dispatch dispatch, Windows windows, Evaluate evaluate, std::size_t max_batch_bytes)
    : dispatch_(std::move(dispatch)),
      windows_(std::move(windows)),
      evaluate_(std::move(evaluate)),
      max_batch_bytes_(max_batch_bytes) {}

void EmitBatcher::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
    add(Entry{false, std::string(label), emit_call(event, payload_json)});
}

void EmitBatcher::emit_all(std::string_view event, std::string_view payload_json) {
    add(Entry{true, {}, emit_call(event, payload_json)});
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
    bool has_targeted = false;
    std::size_t bytes = 0;
    {
        std::lock_guard lock(mutex_);
        // Sealed from here on: a later event starts a new batch with its own flush.
        if (open_ == batch) open_.reset();
        entries = std::move(batch->entries);
        has_targeted = batch->has_targeted;
        bytes = batch->bytes;
    }
    if (entries.empty()) return;

    auto labels = windows_();
    auto deliver = [this](const std::string& label, std::string script) {
        if (auto it = waiting_.find(label); it != waiting_.end()) {
            it->second.push_back(std::move(script));
        } else {
            evaluate_(label, script);
        }
    };
    if (!has_targeted) {
        std::string script;
        script.reserve(bytes);
        for (const auto& e : entries) append_call(script, e.call);
        for (const auto& label : labels) deliver(label, script);
        return;
    }
    for (const auto& label : labels) {
        std::string script;
        for (const auto& e : entries) {
            if (e.all || e.label == label) append_call(script, e.call);
        }
        if (!script.empty()) deliver(label, std::move(script));
    }
}

void EmitBatcher::page_loading(std::string_view label) { waiting_.try_emplace(std::string(label)); }

void EmitBatcher::page_ready(std::string_view label) {
    auto it = waiting_.find(label);
    if (it == waiting_.end()) return;
    std::vector<std::string> scripts = std::move(it->second);
    waiting_.erase(it);
    for (const auto& script : scripts) evaluate_(label, script);
}

void EmitBatcher::forget_page(std::string_view label) {
    if (auto it = waiting_.find(label); it != waiting_.end()) waiting_.erase(it);
}

}  // namespace orvane::platform
