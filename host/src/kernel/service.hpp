#pragma once
// The web service the program talks to: its API base URL (as the URL serializer writes it, without
// a trailing "/", so that callers append paths beginning with "/") and the one HTTP client that
// every request to it goes through. Made once at start-up, never changed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/http.hpp"
#include "core/json_reader.hpp"

namespace orvane {

// What one kind of answer of the web service may bring: its body's bytes (after decompression),
// and for JSON the elements of its arrays and objects and its longest string. Sized from what the
// service sends, with wide headroom: anything past it is refused before it is read, so that no
// answer can stall the pages or take the program's memory.
struct AnswerLimit {
    std::size_t bytes;
    std::size_t elements = SIZE_MAX;
    std::size_t string_bytes = SIZE_MAX;

    json::ReadOptions read_options() const {
        return {.max_elements = elements, .max_string_bytes = string_bytes};
    }
};

namespace answer_limit {
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
// One record: the session, the code exchange, rotation, sign-out, the server status, the report
// upload's {"id":…}. A few hundred bytes.
inline constexpr AnswerLimit record{64 * kKiB, 4'000, 16 * kKiB};
// The pages' API answers (friends, clans and their ledger, skins, quests, notifications) and the
// recent kills (500 at most): tens of kilobytes.
inline constexpr AnswerLimit api{1 * kMiB, 50'000, 64 * kKiB};
// The dino catalogue: a dozen asset paths for each of a few dozen species, a few kilobytes.
inline constexpr AnswerLimit catalogue{1 * kMiB, 50'000, 4 * kKiB};
// A dino model or texture: a few megabytes.
inline constexpr AnswerLimit asset{16 * kMiB};
// The update manifest: a version, notes, a signature and a URL per platform.
inline constexpr AnswerLimit update_manifest{256 * kKiB, 4'000, 64 * kKiB};
}  // namespace answer_limit

struct ServiceClient {
    std::string api_base;
    std::shared_ptr<HttpClient> http;
};

}  // namespace orvane
