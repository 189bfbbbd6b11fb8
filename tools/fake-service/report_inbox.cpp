/*
 * Keeps the body and Authorization header of each client report posted to the fake service, then
 * answers with the oldest scripted reply still queued, or with a numbered 201 when the queue is
 * empty. Reports, queue and counter sit in one mutex-guarded state behind a shared pointer, so the
 * report route, the control routes and copies of the inbox work on the same data.
 */
#include "report_inbox.hpp"

#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>

namespace orvane::fake {

struct ReportInbox::State {
    mutable std::mutex lock;
    std::vector<ReceivedReport> received;
    std::deque<Reply> answers;
    std::size_t next_id = 1;
};

ReportInbox::ReportInbox(FakeService& service) : state_(std::make_shared<State>()) {
    service.route("POST", "/api/client/report", [state = state_](const Request& r) {
        std::lock_guard g(state->lock);
        state->received.push_back({r.body, r.header("authorization")});
        // The report is stored before this check, so one answered with a scripted error is still
        // listed. A scripted reply uses up no id: if the first report gets one, the second is
        // still rep-1.
        if (!state->answers.empty()) {
            Reply reply = std::move(state->answers.front());
            state->answers.pop_front();
            return reply;
        }
        return Reply::json(R"({"id":"rep-)" + std::to_string(state->next_id++) + R"("})", 201);
    });
}

std::vector<ReceivedReport> ReportInbox::received() const {
    std::lock_guard g(state_->lock);
    return state_->received;
}

void ReportInbox::answer_next(Reply reply, std::size_t times) {
    std::lock_guard g(state_->lock);
    for (std::size_t i = 0; i < times; ++i) state_->answers.push_back(reply);
}

void ReportInbox::install_control(FakeService& service) {
    // The captured copy shares the state and keeps it alive, so the route works after the original
    // inbox is gone.
    service.route("GET", "/__fake/reports", [inbox = *this](const Request&) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& r : inbox.received()) {
            auto parsed = nlohmann::json::parse(r.body, nullptr, false);
            list.push_back({{"authorization", r.authorization},
                            {"report", parsed.is_discarded() ? nlohmann::json(r.body) : parsed}});
        }
        return Reply::json(list.dump());
    });
    service.route("POST", "/__fake/reports/answers", [inbox = *this](const Request& r) mutable {
        auto v = nlohmann::json::parse(r.body, nullptr, false);
        if (!v.is_object() || !v.contains("status") || !v["status"].is_number_integer())
            return Reply::text("expected {\"status\":N,\"body\":\"text\",\"times\":K}\n", 400);
        int status = v["status"].get<int>();
        std::string body = v.value("body", std::string("{}"));
        std::size_t times = v.value("times", std::size_t{1});
        inbox.answer_next(Reply::json(std::move(body), status), times);
        return Reply{.status = 204};
    });
}

}  // namespace orvane::fake
