#pragma once
// The player's notification list: GET /api/me/notifications and POST /api/me/notifications/read,
// for a signed-in caller. Empty at start; every "notify" live message pushed through the fake
// service joins it, as the real service keeps what it announces.
#include <memory>
#include <string>

#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

class Notifications {
public:
    // Registers the routes; `web` decides who is signed in and must outlive the service.
    Notifications(FakeService& service, const WebService& web);

    // A live message that was pushed: a "notify" one (with an "id") joins the list, unread,
    // replacing one with the same id.
    void remember(const std::string& message);

private:
    class List;
    std::shared_ptr<List> list_;
};

// The request carries "Authorization: Bearer <token>" with a token of an open session.
bool signed_in(const WebService& web, const Request& r);

}  // namespace orvane::fake
