/*
 * Keeps pushed notifications as JSON values in memory and serves them to signed-in callers. The
 * route handlers and the Notifications object share one list through a shared_ptr, and its mutex
 * covers each read and change, since pushes and requests can meet. The handlers hold the web
 * service by reference only.
 */
#include "notifications.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

namespace orvane::fake {

// Newest first: the "notify" messages pushed so far.
class Notifications::List {
public:
    void remember(const std::string& message) {
        auto value = nlohmann::json::parse(message, nullptr, false);
        if (!value.is_object() || value.value("type", "") != "notify" || !value.contains("id")) return;
        value["read"] = false;
        std::lock_guard g(lock_);
        // Ids compare as JSON values, so 9001 and "9001" are different entries. This must come
        // before the insert, which moves `value` away; a repeated id returns to the front as
        // unread.
        std::erase_if(items_, [&](const nlohmann::json& n) { return n["id"] == value["id"]; });
        items_.insert(items_.begin(), std::move(value));
    }
    std::string list_json() const {
        std::lock_guard g(lock_);
        return nlohmann::json{{"items", items_}}.dump();
    }
    // {"all": true} or {"ids": [...]}; false for anything else.
    bool mark_read(const std::string& body) {
        auto value = nlohmann::json::parse(body, nullptr, false);
        if (!value.is_object()) return false;
        bool all = value.value("all", false);
        auto ids = value.find("ids");
        if (!all && (ids == value.end() || !ids->is_array())) return false;
        std::lock_guard g(lock_);
        for (auto& n : items_) {
            // With "all" set, `ids` may be end(), so `all` has to be tested first to keep it from
            // being dereferenced. Ids that match no entry are passed over and the call still
            // succeeds.
            if (all || std::find(ids->begin(), ids->end(), n["id"]) != ids->end()) n["read"] = true;
        }
        return true;
    }

private:
    mutable std::mutex lock_;
    std::vector<nlohmann::json> items_;
};

Notifications::Notifications(FakeService& service, const WebService& web) : list_(std::make_shared<List>()) {
    service.route("GET", "/api/me/notifications", [&web, list = list_](const Request& r) {
        if (!signed_in(web, r)) return Reply::json("{}", 401);
        return Reply::json(list->list_json());
    });
    service.route("POST", "/api/me/notifications/read", [&web, list = list_](const Request& r) {
        if (!signed_in(web, r)) return Reply::json("{}", 401);
        if (!list->mark_read(r.body)) return Reply::json("{}", 400);
        return Reply{.status = 204};
    });
}

void Notifications::remember(const std::string& message) { list_->remember(message); }

bool signed_in(const WebService& web, const Request& r) {
    std::string auth = r.header("authorization");
    constexpr std::string_view kBearer = "Bearer ";
    return auth.starts_with(kBearer) && web.is_valid(auth.substr(kBearer.size()));
}

}  // namespace orvane::fake
