/*
 * Keeps a player's stored dinos, the dino in play and saved skins as JSON values in one State, and
 * answers HTTP requests by reading and changing them. No timer runs: a store or retrieve records
 * one command with its due time, and settle() moves it on when a later request asks. State's
 * methods take no lock themselves; route() checks the session, takes the mutex and then calls
 * them. New dinos and skins get routes of their own as they are added. The constructor must seed
 * before it installs, since the first id routes come from the seeded lists.
 */
#include "garage_api.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "social_api.hpp"

namespace orvane::fake {

namespace {

using nlohmann::json;

// The keys a colour set must hold. read_colours() walks this list, and palette() writes the same
// seven names, so a change here must be made there too.
constexpr const char* kZones[] = {"markings", "body", "flank", "underbelly", "detail", "eyes", "maleDisplay"};
constexpr std::int64_t kUnstuckGapMs = 30000;

Reply error(int status, std::string_view text) { return Reply::json(json{{"error", text}}.dump(), status); }
Reply ok() { return Reply::json(R"({"ok":true})"); }

// Counts UTF-8 characters rather than bytes, so accented letters do not use up a name's limit
// faster. Continuation bytes look like 10xxxxxx and are skipped: "Đ" is C4 90, where C4 counts and
// 90 & C0 == 80 does not, giving 1.
std::size_t code_points(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Builds a colour set for the seed data. It bypasses read_colours(), so the arguments must already
// be "#" and six lower-case hex digits to match what requests store.
json palette(const char* markings, const char* body, const char* flank, const char* underbelly, const char* detail,
             const char* eyes, const char* display) {
    return {{"markings", markings}, {"body", body},   {"flank", flank},        {"underbelly", underbelly},
            {"detail", detail},     {"eyes", eyes},   {"maleDisplay", display}};
}

bool is_colour(const json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    // The size test comes first, so s[0] is read only from a string of seven bytes. The lambda
    // takes unsigned char because isxdigit() is undefined for negative values, which a plain char
    // from non-ASCII text can be.
    return s.size() == 7 && s[0] == '#' &&
           std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The seven colours in lower case, or null when one is missing or not "#" and six hex digits.
json read_colours(const json& v) {
    if (!v.is_object()) return nullptr;
    // Only the known zones are copied into a fresh object, so extra keys in the request are
    // dropped rather than stored.
    json out = json::object();
    for (const char* zone : kZones) {
        auto it = v.find(zone);
        if (it == v.end() || !is_colour(*it)) return nullptr;
        std::string colour = *it;
        std::transform(colour.begin(), colour.end(), colour.begin(), [](unsigned char c) { return std::tolower(c); });
        out[zone] = colour;
    }
    return out;
}

// Patterns run from 0 to 4. The integer test comes first, so a string is refused before get<int>()
// could throw on it, and 2.0 is refused because it is a float.
bool is_pattern(const json& v) { return v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() <= 4; }

// Returns the first value of the key exactly as it stands in the query, without percent-decoding.
// An absent key and an empty value both give "". For "a=1&species=Triceratops" the first pair ends
// at 3, the search goes on from 4, and the second pair yields "Triceratops".
std::string query_value(const std::string& query, const std::string& key) {
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        // The "=" is part of the comparison so that a longer key with the same beginning, such as
        // "speciesX=1", does not match "species".
        if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

}  // namespace

// Shared ownership lets route() hand out weak pointers to it. shared_from_this() needs an owning
// shared_ptr, so install() cannot be called from this constructor. The service and the accounts
// are held by reference and must outlive the state's use of them.
struct GarageApi::State : std::enable_shared_from_this<GarageApi::State> {
    FakeService& service;
    const WebService& accounts;
    std::function<std::int64_t()> now;
    GarageTiming timing;
    std::mutex lock;
    // One counter serves dinos, commands and skins. It starts above the seeded ids, which end at
    // 3, so new ones cannot collide: a first store makes dino "g-10" and then command "c-11".
    int next_id = 10;
    int limit = 4;
    json slots = json::array();
    json current;  // {online, dino: {class, sex, growth, skin}} or null
    json command;  // the latest command, or null
    std::int64_t store_until = 0;
    std::int64_t retrieve_until = 0;
    // Set one full gap before zero, so the first unstuck passes even on a clock that starts at 0:
    // 0 - (-30000) is not below 30000.
    std::int64_t last_unstuck = -kUnstuckGapMs;
    json skins = json::array();  // newest first

    State(FakeService& s, const WebService& a, std::function<std::int64_t()> clock, GarageTiming t)
        : service(s), accounts(a), now(std::move(clock)), timing(t) {}

    std::string new_id(const char* prefix) { return prefix + std::to_string(next_id++); }

    // Returns a pointer into the list itself, so callers change the stored item through it. Adding
    // to or erasing from the list can leave the pointer dangling. Null means that no item has the
    // id.
    json* find(json& list, const std::string& id) {
        for (auto& item : list) {
            if (item["id"] == id) return &item;
        }
        return nullptr;
    }

    // Both "pending" (waiting) and "sent" (running) block a new command; "done" and "failed" do
    // not. A null command, as before the first request, is not pending.
    bool pending() const { return command.is_object() && (command["status"] == "pending" || command["status"] == "sent"); }

    // Moves the latest command on to where the clock says it is.
    void settle() {
        if (!pending()) return;
        std::int64_t t = now();
        std::int64_t execute_at = command["executeAt"];
        // With the default timing, a command made at 0 waits until 10000, runs until 13000 and
        // then ends. If nobody asks before 20000, this one call passes through both steps at once.
        if (t < execute_at) return;
        command["status"] = "sent";
        command["phase"] = "running";
        if (t < execute_at + timing.run_ms) return;
        // The scheduled end is passed on, not the current time, so a late request does not
        // lengthen the cooldown. In the example above it ends at 13000 + 15000 = 28000 whenever
        // the first request comes.
        finish(execute_at + timing.run_ms);
    }

    // Applies the effect of a command that has run its time; `at` is when it ended. remove()
    // refuses a dino that is being moved, so the command's slot is normally still in the list.
    void finish(std::int64_t at) {
        command["status"] = "done";
        command["phase"] = "done";
        std::string slot_id = command["slotId"];
        auto slot = std::find_if(slots.begin(), slots.end(), [&](const json& s) { return s["id"] == slot_id; });
        if (command["type"] == "garage.store") {
            if (slot != slots.end()) (*slot)["status"] = "stored";
            current = nullptr;
        } else if (slot != slots.end()) {
            // Both copies are needed before anything is overwritten: erase() invalidates `slot`,
            // and the assignment to `current` would lose the dino that a swap has to store.
            json taken = *slot;
            slots.erase(slot);
            json stored_current = current;
            current = {{"online", true},
                       {"dino", {{"class", taken["species"]}, {"sex", taken["sex"]}, {"growth", taken["growth"]}, {"skin", taken["skin"]}}}};
            // A swap puts the dino that was played into the freed place.
            if (command.value("swap", false) && stored_current.is_object()) add_slot(stored_current["dino"], "stored", at);
        }
        // Either kind of command holds back both stores and retrieves. A cancelled command never
        // gets here, so it starts no cooldown.
        store_until = retrieve_until = at + timing.cooldown_ms;
    }

    // Appends a dino in the garage's format and installs its routes, so its id can be used in
    // requests at once. The dino in play calls its species "class", and may have no skin, which is
    // stored as null. The returned reference is good only until the list next changes.
    json& add_slot(const json& dino, const char* status, std::int64_t at) {
        json slot = {{"id", new_id("g-")},
                     {"species", dino["class"]},
                     {"name", ""},
                     {"status", status},
                     {"sex", dino.value("sex", "M")},
                     {"growth", dino.value("growth", 0.5)},
                     {"elder", false},
                     {"prime", false},
                     {"skin", dino.contains("skin") ? dino["skin"] : json(nullptr)},
                     {"storedAt", at},
                     {"slots", {{"active", json::array()}, {"parent", nullptr}, {"elderA", nullptr}, {"elderB", nullptr}}}};
        slots.push_back(slot);
        install_slot(slot["id"]);
        return slots.back();
    }

    json garage() {
        // Settling comes first because the reply copies the slots, the dino in play, the cooldowns
        // and the command; otherwise it would show them as they were at the previous request.
        settle();
        return {{"slots", slots},
                {"limit", limit},
                {"current", current},
                {"cooldown", {{"retrieveUntil", retrieve_until}, {"storeUntil", store_until}}},
                {"command", command},
                {"now", now()}};
    }

    // Failed dinos take no place, while those being stored or retrieved do. The seeded garage has
    // three entries but counts 2, so two more fit under the limit of 4.
    std::size_t stored_count() const {
        return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](const json& s) { return s["status"] != "failed"; }));
    }

    // Why a new command may not start now, or "" when it may.
    std::string refusal(std::int64_t until) {
        // Settling first lets a command whose time is up finish, so it no longer blocks the next
        // one and its cooldown is set before `until` is compared by the caller's rule.
        settle();
        if (pending()) return "Đang có lệnh khác, hãy đợi nó xong.";
        if (now() < until) return "Chưa hết thời gian chờ.";
        return "";
    }

    // Replaces the latest command, so it may be called only after refusal() has returned "".
    // Otherwise a running command would be forgotten and its dino left in the moving state.
    void start(const char* type, const std::string& slot_id, bool swap) {
        std::int64_t t = now();
        command = {{"id", new_id("c-")}, {"type", type}, {"status", "pending"}, {"phase", "waiting"}, {"slotId", slot_id},
                   {"createdAt", t}, {"executeAt", t + timing.wait_ms}, {"error", nullptr}, {"swap", swap}};
    }

    Reply store() {
        if (auto why = refusal(store_until); !why.empty()) return error(409, why);
        if (!current.is_object() || !current.value("online", false)) return error(409, "Không có khủng long đang chơi.");
        if (stored_count() >= static_cast<std::size_t>(limit)) return error(409, "Kho đã đầy.");
        // The dino appears in the garage as "storing" straight away and stays in play until
        // finish() clears it. Adding it now reserves its place and gives the command an id to
        // point to; cancel() takes it out again.
        json& slot = add_slot(current["dino"], "storing", now());
        start("garage.store", slot["id"], false);
        return Reply::json(json{{"ok", true}, {"command", command}}.dump(), 202);
    }

    Reply retrieve(const std::string& id, const Request& r) {
        if (auto why = refusal(retrieve_until); !why.empty()) return error(409, why);
        json* slot = find(slots, id);
        if (!slot) return error(404, "Không tìm thấy khủng long trong garage.");
        if ((*slot)["status"] != "stored") return error(409, "Khủng long này không lấy ra được lúc này.");
        // The false argument makes a parse failure return a discarded value instead of throwing.
        // That value is not an object, so an empty or broken body simply means no swap.
        json body = json::parse(r.body, nullptr, false);
        bool swap = body.is_object() && body.value("swap", false);
        // A swap needs no free place, because the retrieved dino leaves the list before the played
        // one enters it. With nobody in play, a swap ends as a plain retrieve.
        if (current.is_object() && current.value("online", false) && !swap) return error(409, "Đang có khủng long trong game.");
        (*slot)["status"] = "retrieving";
        start("garage.retrieve", id, swap);
        return Reply::json(json{{"ok", true}, {"command", command}}.dump(), 202);
    }

    Reply cancel() {
        // The clock must be applied before the phase is read: at executeAt exactly, settle() makes
        // it "running" and the cancel is refused.
        settle();
        if (!pending() || command["phase"] != "waiting") return error(409, "Lệnh đã gửi tới máy chủ, không huỷ được.");
        command["status"] = "failed";
        command["phase"] = "cancelled";
        std::string slot_id = command["slotId"];
        // Undoes what the start of the command did: a store had added the slot, so it goes; a
        // retrieve had only marked it, so it becomes "stored" again.
        if (command["type"] == "garage.store") {
            slots.erase(std::remove_if(slots.begin(), slots.end(), [&](const json& s) { return s["id"] == slot_id; }), slots.end());
        } else if (json* slot = find(slots, slot_id)) {
            (*slot)["status"] = "stored";
        }
        return ok();
    }

    Reply rename(const std::string& id, const Request& r) {
        json* slot = find(slots, id);
        if (!slot) return error(404, "Không tìm thấy khủng long trong garage.");
        json body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body["name"].is_string()) return error(400, "Thiếu tên.");
        std::string name = body["name"];
        if (code_points(name) > 24) return error(400, "Tên dài quá 24 ký tự.");
        (*slot)["name"] = name;
        return ok();
    }

    Reply remove(const std::string& id) {
        // A command that is due must finish first, or a dino already stored would still read
        // "storing" and be refused.
        settle();
        json* slot = find(slots, id);
        if (!slot) return error(404, "Không tìm thấy khủng long trong garage.");
        if ((*slot)["status"] == "storing" || (*slot)["status"] == "retrieving") return error(409, "Khủng long đang được chuyển.");
        slots.erase(std::remove_if(slots.begin(), slots.end(), [&](const json& s) { return s["id"] == id; }), slots.end());
        return ok();
    }

    bool playing() {
        settle();
        return current.is_object() && current.value("online", false);
    }

    Reply unstuck() {
        if (!playing()) return error(409, "Không có khủng long đang chơi.");
        std::int64_t t = now();
        // Exactly 30000 ms after the last success is allowed again. A refused try does not move
        // last_unstuck, so asking repeatedly does not extend the wait.
        if (t - last_unstuck < kUnstuckGapMs) return error(429, "Vừa thoát kẹt, hãy đợi 30 giây.");
        last_unstuck = t;
        return ok();
    }

    Reply slay() {
        if (!playing()) return error(409, "Không có khủng long đang chơi.");
        current = nullptr;
        return ok();
    }

    Reply paint(const Request& r) {
        if (!playing()) return error(409, "Không có khủng long đang chơi.");
        json body = json::parse(r.body, nullptr, false);
        json colours = body.is_object() ? read_colours(body["colors"]) : json(nullptr);
        // The colour test must stay first: it is null for a body that is not an object, and
        // body["pattern"] would throw on an array or a string.
        if (colours.is_null() || !is_pattern(body["pattern"])) return error(400, "Bộ màu không hợp lệ.");
        current["dino"]["skin"] = colours;
        current["dino"]["pattern"] = body["pattern"];
        return ok();
    }

    // The fields a saved skin takes from a request body; an error text when one is bad.
    std::string read_skin(const json& body, json& skin) {
        if (!body.is_object()) return "Nháp không hợp lệ.";
        json colours = read_colours(body["colors"]);
        if (colours.is_null()) return "Bộ màu không hợp lệ.";
        if (body["sex"] != "M" && body["sex"] != "F") return "Giới tính không hợp lệ.";
        if (!is_pattern(body["pattern"])) return "Hoa văn không hợp lệ.";
        if (!body["name"].is_string() || code_points(body["name"]) > 40) return "Tên nháp dài quá 40 ký tự.";
        skin["colors"] = colours;
        skin["sex"] = body["sex"];
        skin["pattern"] = body["pattern"];
        skin["name"] = body["name"];
        return "";
    }

    Reply list_skins(const Request& r) {
        std::string species = query_value(r.query, "species");
        json out = json::array();
        for (const auto& skin : skins) {
            // No species in the query lists them all. The order is that of `skins`, where
            // create_skin() inserts at the front.
            if (species.empty() || skin["species"] == species) out.push_back(skin);
        }
        return Reply::json(json{{"skins", out}}.dump());
    }

    Reply create_skin(const Request& r) {
        json body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body["species"].is_string() || body["species"].get<std::string>().empty()) {
            return error(400, "Thiếu loài.");
        }
        json skin = {{"id", new_id("sk-")}, {"name", ""}, {"species", body["species"]}};
        if (auto why = read_skin(body, skin); !why.empty()) return error(400, why);
        skins.insert(skins.begin(), skin);
        install_skin(skin["id"]);
        return Reply::json(json{{"skin", skin}}.dump(), 201);
    }

    Reply update_skin(const std::string& id, const Request& r) {
        json* skin = find(skins, id);
        if (!skin) return error(404, "Không tìm thấy nháp.");
        // The edits go to a copy, which replaces the stored skin only once accepted. Its id and
        // species are not read from the body, so they cannot change.
        json changed = *skin;
        if (auto why = read_skin(json::parse(r.body, nullptr, false), changed); !why.empty()) return error(400, why);
        *skin = changed;
        return Reply::json(json{{"skin", changed}}.dump());
    }

    Reply delete_skin(const std::string& id) {
        if (!find(skins, id)) return error(404, "Không tìm thấy nháp.");
        skins.erase(std::remove_if(skins.begin(), skins.end(), [&](const json& s) { return s["id"] == id; }), skins.end());
        return ok();
    }

    // Every route needs a session and runs under the lock.
    void route(const std::string& method, const std::string& path, std::function<Reply(State&, const Request&)> handler) {
        // The service keeps the handler, so a strong pointer there would keep the state alive
        // after its GarageApi is gone. With the weak one, later requests get a 404.
        std::weak_ptr<State> weak = shared_from_this();
        service.route(method, path, [weak, handler = std::move(handler)](const Request& r) {
            auto self = weak.lock();
            if (!self) return Reply::json("{}", 404);
            std::string auth = r.header("authorization");
            if (!auth.starts_with("Bearer ") || !self->accounts.is_valid(auth.substr(7))) return Reply::json("{}", 401);
            // Declared after `self`, so the mutex is unlocked before this reference to the state
            // is dropped; the other order could destroy a locked mutex.
            std::lock_guard g(self->lock);
            return handler(*self, r);
        });
    }

    // Paths carry ids, so each known id has its routes.
    void install_slot(const std::string& id) {
        route("POST", "/api/garage/retrieve/" + id, [id](State& s, const Request& r) { return s.retrieve(id, r); });
        route("PATCH", "/api/garage/" + id, [id](State& s, const Request& r) { return s.rename(id, r); });
        route("DELETE", "/api/garage/" + id, [id](State& s, const Request&) { return s.remove(id); });
    }

    void install_skin(const std::string& id) {
        route("PATCH", "/api/skins/" + id, [id](State& s, const Request& r) { return s.update_skin(id, r); });
        route("DELETE", "/api/skins/" + id, [id](State& s, const Request&) { return s.delete_skin(id); });
    }

    void install() {
        route("GET", "/api/garage", [](State& s, const Request&) { return Reply::json(s.garage().dump()); });
        route("POST", "/api/garage/store", [](State& s, const Request&) { return s.store(); });
        route("POST", "/api/garage/cancel", [](State& s, const Request&) { return s.cancel(); });
        route("POST", "/api/player/unstuck", [](State& s, const Request&) { return s.unstuck(); });
        route("POST", "/api/player/slay", [](State& s, const Request&) { return s.slay(); });
        route("POST", "/api/player/skin", [](State& s, const Request& r) { return s.paint(r); });
        route("GET", "/api/skins", [](State& s, const Request& r) { return s.list_skins(r); });
        route("POST", "/api/skins", [](State& s, const Request& r) { return s.create_skin(r); });
        // Covers the seeded entries only. Later ones get their routes from add_slot() and
        // create_skin().
        for (const auto& slot : slots) install_slot(slot["id"]);
        for (const auto& skin : skins) install_skin(skin["id"]);
    }

    // The demo world's player plays the Tenontosaurus of the live feed; the garage holds two
    // dinos and one that failed to store.
    void seed() {
        std::int64_t t = now();
        // This dino has no "skin" key until paint() sets one, which is why add_slot() checks for
        // it.
        current = {{"online", true}, {"dino", {{"class", "Tenontosaurus"}, {"sex", "F"}, {"growth", 0.62}}}};
        slots = json::array({
            {{"id", "g-1"}, {"species", "Triceratops"}, {"name", "Sừng Ba"}, {"status", "stored"}, {"sex", "F"},
             {"growth", 0.84}, {"elder", false}, {"prime", true},
             {"skin", palette("#3b2a20", "#8c3b2b", "#6b4a3a", "#d9c29a", "#1a1a1a", "#f2d36b", "#c2452d")},
             {"storedAt", t - 3 * 3600 * 1000},
             {"slots", {{"active", {"Hemomania", "ReinforcedTendons"}}, {"parent", {"Featherweight"}}, {"elderA", nullptr}, {"elderB", nullptr}}}},
            {{"id", "g-2"}, {"species", "Stegosaurus"}, {"name", ""}, {"status", "stored"}, {"sex", "M"},
             {"growth", 1.0}, {"elder", true}, {"prime", true}, {"skin", nullptr}, {"storedAt", t - 2 * 86400 * 1000},
             {"slots", {{"active", {"Hypermetabolism"}}, {"parent", nullptr}, {"elderA", {"Osteosclerosis", "Sustenance"}}, {"elderB", nullptr}}}},
            {{"id", "g-3"}, {"species", "Pachycephalosaurus"}, {"name", "Đầu Cứng"}, {"status", "failed"}, {"sex", "M"},
             {"growth", 0.45}, {"elder", false}, {"prime", false}, {"skin", nullptr}, {"storedAt", t - 40 * 60 * 1000},
             {"error", "Máy chủ game không phản hồi khi cất."}, {"slots", nullptr}},
        });
        skins = json::array({
            {{"id", "sk-1"}, {"name", "Rêu rừng"}, {"species", "Tenontosaurus"}, {"sex", "F"}, {"pattern", 1},
             {"colors", palette("#23301f", "#4f6b3a", "#3b4f2c", "#a8b07a", "#141a12", "#e0b24a", "#6d8f3a")}},
            {{"id", "sk-2"}, {"name", "Nháp chưa đặt tên"}, {"species", "Tenontosaurus"}, {"sex", "M"}, {"pattern", 0},
             {"colors", palette("#382f2f", "#6c5541", "#4d3c34", "#897358", "#000000", "#ffaa59", "#272326")}},
            {{"id", "sk-3"}, {"name", "Đỏ thẫm"}, {"species", "Triceratops"}, {"sex", "F"}, {"pattern", 2},
             {"colors", palette("#3b2a20", "#8c3b2b", "#6b4a3a", "#d9c29a", "#1a1a1a", "#f2d36b", "#c2452d")}},
        });
    }
};

GarageApi::GarageApi(FakeService& service, const WebService& accounts, std::function<std::int64_t()> now, GarageTiming timing) {
    if (!now) now = unix_ms_now;
    state_ = std::make_shared<State>(service, accounts, std::move(now), timing);
    // Routes become reachable one by one while install() runs. Holding the lock makes an early
    // request wait until the whole set is in place.
    std::lock_guard g(state_->lock);
    state_->seed();
    state_->install();
}

GarageApi::~GarageApi() = default;

}  // namespace orvane::fake
