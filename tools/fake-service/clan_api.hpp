#pragma once
// The clan world of the fake web service and the player's account settings, installed on a
// FakeService. Every proxied clan endpoint the launcher's clan pages call is served over a small
// world that the calls really change:
//   two clans, "Răng Nanh" [RNG] led by the signed-in player and "Đầm Lầy" [DAM], with members
//   in every role, a join request to the player's clan, an invitation for the player from the
//   other clan, and a fund history;
//   GET /api/me/clan, GET /api/clans?q=&page=, POST /api/clans, GET|PATCH|DELETE /api/clans/{id},
//   GET /api/clans/{id}/ledger?page=, GET /api/clans/{id}/card?steamId=,
//   POST /api/clans/{id}/join|leave|kick|role|invite|deposit|upgrade|transfer,
//   POST /api/clan-requests/{id}/approve|reject, POST /api/clan-invites/{id}/accept|decline;
//   GET|PUT /api/me/settings: the account settings record, stored as sent.
// The service's own rules (roles, full clans, costs from the wallet and the fund) are checked as
// the real service would, and refusals answer 4xx with an `error` text. Every request needs a
// bearer token that opens a session at `accounts`; the player is the default sign-in user.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

// The player's coins, shared by the endpoints that earn or spend them.
class Wallet {
public:
    explicit Wallet(std::int64_t balance) : balance_(balance) {}
    std::int64_t balance() const {
        std::lock_guard g(lock_);
        return balance_;
    }
    // Takes `amount` when the wallet holds it.
    bool spend(std::int64_t amount) {
        std::lock_guard g(lock_);
        if (amount < 0 || amount > balance_) return false;
        balance_ -= amount;
        return true;
    }
    void add(std::int64_t amount) {
        std::lock_guard g(lock_);
        balance_ += amount;
    }

private:
    mutable std::mutex lock_;
    std::int64_t balance_;
};

inline constexpr std::int64_t kDemoWalletCoins = 45000;

// The player's level and the experience into it: the level endpoint raises it as quests pay
// experience, and the clan lists show the same level in the player's row.
class PlayerLevel {
public:
    struct Value {
        int level;
        int into;
        int need() const { return 500 + 100 * level; }
    };
    explicit PlayerLevel(Value start) : value_(start) {}
    Value get() const {
        std::lock_guard g(lock_);
        return value_;
    }
    // Adds `exp` experience, rising a level each time one is full.
    void gain(int exp) {
        std::lock_guard g(lock_);
        value_.into += exp;
        while (value_.into >= value_.need()) {
            value_.into -= value_.need();
            ++value_.level;
        }
    }

private:
    mutable std::mutex lock_;
    Value value_;
};

inline constexpr PlayerLevel::Value kDemoPlayerLevel{7, 340};

class ClanApi {
public:
    // `now` gives Unix milliseconds, for the times of requests and fund rows; `level` is the
    // player's (the level endpoint's), a demo level of its own when none is given.
    ClanApi(FakeService& service, const WebService& accounts, std::shared_ptr<Wallet> wallet,
            std::function<std::int64_t()> now = nullptr, std::shared_ptr<PlayerLevel> level = nullptr);
    ~ClanApi();
    ClanApi(const ClanApi&) = delete;
    ClanApi& operator=(const ClanApi&) = delete;

    struct World;

private:
    std::shared_ptr<World> world_;
};

}  // namespace orvane::fake
