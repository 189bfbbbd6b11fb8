#pragma once
// The web service's report endpoint, installed on a FakeService:
//   POST /api/client/report   keeps the body and the Authorization header, answers 201
//                             {"id":"rep-N"} (N counting from 1), or the next scripted answer
// For the program form, a control for tests and developers on this machine:
//   GET  /__fake/reports       the reports received so far: [{"authorization":…,"report":…}],
//                              "report" being the body parsed as JSON (or the text when it is not)
//   POST /__fake/reports/answers
//                              {"status":N,"body":"text","times":K}: the next K reports (default
//                              1) get that answer instead; 204
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fake_service.hpp"

namespace orvane::fake {

struct ReceivedReport {
    std::string body;
    std::string authorization;  // "" when the request had none
};

class ReportInbox {
public:
    explicit ReportInbox(FakeService& service);

    std::vector<ReceivedReport> received() const;
    // The next `times` reports get `reply` (kept all the same, as a real service may log what it
    // refuses); after them the usual answer comes back.
    void answer_next(Reply reply, std::size_t times = 1);
    // Installs the control routes above.
    void install_control(FakeService& service);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
