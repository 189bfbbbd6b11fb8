#pragma once
// A broken or hostile web service, for the tests that prove the program holds against one.
//
// HostileAnswers: HTTP paths whose GETs stall (accepted, then nothing at all; or the head and part
// of the body, then nothing) until released or the service stops, and paths answered 200 with
// something other than the file they name (an HTML page, as a portal or a broken proxy gives).
//   GET /__fake/hostile/stalled    (install_control) {"held":N,"total":M}: transfers held now, and
//                                  ever
//
// HostileSockets:
// WebSocket paths whose upgrades are accepted and then dropped at once (Close 1000), after one
// message, or met with silence (no message, no answer, until the client goes). Installed on a FakeService over the
// service's own handler for the path; every attempt's arrival is kept, for counting reconnects.
//   GET /__fake/hostile/attempts   (install_control) {"<path>":[ms, ...], ...}: when each upgrade
//                                  to each hostile path arrived, in ms since serving began
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fake_service.hpp"

namespace orvane::fake {

enum class HostileUpgrade {
    accept_then_close,    // accepted, then Close 1000 at once
    accept_then_silence,  // accepted, then not a word, and the client's Pings unanswered
    accept_say_then_close,  // accepted, one text message (a valid one of the path), then Close 1000
};

class HostileAnswers {
public:
    explicit HostileAnswers(FakeService& service);
    // Lets every held transfer go (the connection then closes): before the service stops.
    ~HostileAnswers();
    HostileAnswers(const HostileAnswers&) = delete;
    HostileAnswers& operator=(const HostileAnswers&) = delete;

    // GETs of `path` are accepted and answered with nothing, not even a status line.
    void stall(const std::string& path);
    // GETs of `path` get a 200 head announcing `length` bytes, the first `sent` of them, then nothing.
    void stall_after(const std::string& path, std::size_t length, std::size_t sent);
    // GETs of `path` get 200 with an HTML page of exactly `length` bytes (at least 64), with the
    // headers a file would come with.
    void wrong_format(const std::string& path, std::size_t length);
    void install_control();

    // Transfers held now.
    std::size_t held() const;
    // Waits (real time) until `count` transfers are held at once; false on time-out.
    bool wait_held(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Lets the held transfers go; later ones are held again.
    void release();

    // An HTML page of exactly `length` bytes.
    static std::string html_page(std::size_t length);

private:
    struct State;
    FakeService& service_;
    std::shared_ptr<State> state_;
};

class HostileSockets {
public:
    explicit HostileSockets(FakeService& service);

    // Serves upgrades to `path` the hostile way from now on (a later call for the path wins);
    // `message` is what accept_say_then_close says.
    void serve(const std::string& path, HostileUpgrade how, std::string message = {});
    // The control route above.
    void install_control();

    // When each upgrade to `path` arrived, as time since this object was made.
    std::vector<std::chrono::milliseconds> attempts(const std::string& path) const;
    // Waits (real time) until `count` upgrades to `path` arrived; false on time-out.
    bool wait_for_attempts(const std::string& path, std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct State;
    FakeService& service_;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
