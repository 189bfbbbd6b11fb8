#pragma once
// The report record: every report the program sends or keeps for later travels as one
// ClientReport, masked and bounded in size. Its compact JSON text is byte for byte the upload body
// and the content of a queue file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_value.hpp"

namespace orvane {

// The kinds the producers use.
namespace report_kind {
inline constexpr std::string_view panic = "panic";
inline constexpr std::string_view error = "error";
inline constexpr std::string_view hang = "hang";
inline constexpr std::string_view game_crash = "game-crash";
inline constexpr std::string_view log = "log";
}  // namespace report_kind

inline constexpr std::size_t kReportMessageChars = 500;
inline constexpr std::size_t kReportOsChars = 80;
inline constexpr std::size_t kReportStackBytes = 16'384;
inline constexpr std::size_t kReportLogBytes = 65'536;
inline constexpr std::size_t kReportContextBytes = 8'192;
inline constexpr std::size_t kReportBytes = 98'304;
// A message that is empty once trimmed.
inline constexpr std::string_view kEmptyReportMessage = "(không có nội dung)";

struct ClientReport {
    std::string kind;
    std::string version;
    std::string os;
    std::string message;
    std::optional<std::string> stack;
    std::optional<json::Value> context;
    std::optional<std::string> log;
    std::uint64_t at = 0;
};

// The only maker of a record: copies, masks and caps the producer's inputs and fits the whole
// record into 96 KiB (the log goes first, then the stack, the context last). Never fails.
ClientReport build_report(std::string_view kind, std::string_view message, std::optional<std::string_view> stack,
                          std::optional<json::Value> context, std::optional<std::string_view> log,
                          std::string_view os, std::uint64_t at);

// Appends the record's compact JSON text: kind, version, os, message, stack, context, log, at;
// absent members left out, objects inside the context written with their keys in byte order.
// Writing into memory does not fail; the result is kept so that callers check it all the same.
bool write_client_report_json(const ClientReport& report, std::string& out);
std::string client_report_json(const ClientReport& report);

// Masks dotted quads ("x.x.x.x") and bearer tokens ("Bearer ***") in free text. Masking a masked
// text again changes nothing.
std::string redact_log(std::string_view text);

// The last `max_bytes` bytes of a file, decoded as UTF-8 with replacement (the cut may split a
// character: its stray bytes show as U+FFFD). None when it is not a regular file (a link, FIFO or
// device is refused at once) or cannot be read; an empty file gives an empty text. Reads only the
// tail from disk, however fast other programs write to the file meanwhile.
std::optional<std::string> read_file_tail(const std::filesystem::path& file, std::size_t max_bytes);

// The last 64 KiB of the program's own log (logs/orvane.log in the data folder).
std::optional<std::string> read_app_log_tail();

}  // namespace orvane
