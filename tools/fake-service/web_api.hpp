#pragma once
// The web service's public and proxied endpoints, installed on a FakeService over a scriptable
// state:
//   the proxied API       any method on a path given a reply with set_api_reply(); a bearer token
//                         that the account endpoints (WebService) know is required when they are
//                         attached, else 401 {}
//   GET /api/server       the server-status message (a live "server" message)
//   GET /api/kills?n=N    the first N of the kills set, as a JSON array
//   GET /assets/dino/catalog.json, GET /api/assets/dino/<folder>/<file>
//                         the asset's bytes with "x-dino-source: origin", or "off" for an asset
//                         marked so; 404 for an asset not set
//   GET /launcher/latest.json
//                         the update manifest, 204 while none is set
//   GET <package path>    a package's bytes (set_package)
// set_reply() replaces any of these answers for one method and path. Every request is recorded
// by the FakeService as usual.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

inline constexpr std::string_view kDefaultServerJson =
    R"({"type":"server","t":1700000000.0,"name":"Orvane #1","online":12,"maxPlayers":100,"map":"Gateway","reachable":true})";

class WebApi {
public:
    // `accounts`, when given, must outlive the service's use: proxied requests then need a token
    // that opens a session there.
    explicit WebApi(FakeService& service, const WebService* accounts = nullptr);

    // The answer to METHOD TARGET of the proxied API. The target is the path with its query as
    // sent; a reply given for the bare path answers every query.
    void set_api_reply(std::string method, std::string target, Reply reply);

    void set_server_status(std::string message_json);
    // JSON texts of the elements of the kills array, newest first.
    void set_kills(std::vector<std::string> elements_json);

    // An asset path ("/assets/dino/catalog.json" or "/api/assets/dino/<folder>/<file>") and its
    // bytes; `source_off` marks the reply "x-dino-source: off".
    void set_dino_asset(std::string path, std::string bytes, bool source_off = false);
    void remove_dino_asset(const std::string& path);

    // The manifest's JSON text; none answers 204.
    void set_update_manifest(std::optional<std::string> manifest_json);
    void set_package(std::string path, std::string bytes);

    // Replaces the answer to METHOD PATH of any endpoint above, until cleared.
    void set_reply(std::string method, std::string path, Reply reply);
    void clear_reply(const std::string& method, const std::string& path);

private:
    void serve_path(const std::string& path);

    struct State;
    FakeService& service_;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::fake
