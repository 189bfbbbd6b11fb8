/*
 * Turns raw report inputs into a masked record of bounded size and writes it as JSON. The message,
 * stack and log go through one order of steps: made valid UTF-8, masked, then cut. The whole
 * record is then serialized to measure it, and shrunk and measured again until it fits or little
 * is left to drop. Measuring and final output share one writer, so the size tested is the size of
 * the text produced. The two file readers supply log text for such a record.
 */
#include "report/record.hpp"

#include "platform/data_dir.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace orvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of a dotted quad that starts at `p`, or npos.
std::size_t dotted_quad_end(std::string_view s, std::size_t p) {
    std::size_t at = p;
    for (int group = 0; group < 4; ++group) {
        std::size_t digits = 0;
        while (at < s.size() && digits < 3 && is_digit(s[at])) {
            ++at;
            ++digits;
        }
        if (digits == 0) return std::string_view::npos;
        if (group < 3) {
            // A dot, and something after it.
            if (at + 1 >= s.size() || s[at] != '.') return std::string_view::npos;
            ++at;
        } else if (at < s.size() && is_digit(s[at])) {
            return std::string_view::npos;
        }
    }
    return at;
}

bool is_bearer_at(std::string_view s, std::size_t p) {
    static constexpr std::string_view kBearer = "bearer ";
    // Needs `p <= s.size()`; the unsigned subtraction would wrap otherwise.
    if (s.size() - p < kBearer.size()) return false;
    for (std::size_t i = 0; i < kBearer.size(); ++i) {
        char c = s[p + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kBearer[i]) return false;
    }
    return true;
}

// The quote ends a token too, so that masking a token inside quoted JSON leaves the rest of that
// text.
bool ends_token(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '"'; }

// Texts from panics and files may hold anything; everything past this point is valid UTF-8.
std::string valid_text(std::string_view text) {
    return is_valid_utf8(text) ? std::string(text) : decode_utf8_lossy(text);
}

// Measures by writing the whole text, since escapes make it longer than the raw strings: a quote
// takes two bytes.
std::size_t json_size(const ClientReport& report) {
    std::string text;
    write_client_report_json(report, text);
    return text.size();
}

}  // namespace

std::string redact_log(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t p = 0;
    while (p < s.size()) {
        // A quad may start only at the head of a digit run that no dot precedes. Otherwise
        // "1234.1.1.1" would fail at its first digit and then match from the second.
        if (is_digit(s[p]) && (p == 0 || (!is_digit(s[p - 1]) && s[p - 1] != '.'))) {
            if (std::size_t end = dotted_quad_end(s, p); end != std::string_view::npos) {
                out += "x.x.x.x";
                p = end;
                continue;
            }
        }
        if (is_bearer_at(s, p)) {
            out += "Bearer ***";
            // Skips the seven bytes of "bearer " and then the token; the byte that ends the token
            // is copied by the next round.
            p += 7;
            while (p < s.size() && !ends_token(s[p])) ++p;
            continue;
        }
        out += s[p++];
    }
    return out;
}

bool write_client_report_json(const ClientReport& report, std::string& out) {
    json::Writer w(out);
    w.begin_object();
    w.key("kind");
    w.string(report.kind);
    w.key("version");
    w.string(report.version);
    w.key("os");
    w.string(report.os);
    w.key("message");
    w.string(report.message);
    if (report.stack) {
        w.key("stack");
        w.string(*report.stack);
    }
    if (report.context) {
        w.key("context");
        w.value(*report.context, json::KeyOrder::sorted);
    }
    if (report.log) {
        w.key("log");
        w.string(*report.log);
    }
    w.key("at");
    w.integer(report.at);
    w.end_object();
    return true;
}

std::string client_report_json(const ClientReport& report) {
    std::string out;
    write_client_report_json(report, out);
    return out;
}

ClientReport build_report(std::string_view kind, std::string_view message, std::optional<std::string_view> stack,
                          std::optional<json::Value> context, std::optional<std::string_view> log,
                          std::string_view os, std::uint64_t at) {
    ClientReport r;
    r.kind = valid_text(kind);
    r.version = ORVANE_VERSION;
    std::string os_text = valid_text(os);
    r.os = std::string(take_chars(os_text, kReportOsChars));

    std::string message_text = valid_text(message);
    std::string masked = redact_log(trim_white_space(message_text));
    r.message = std::string(take_chars(masked, kReportMessageChars));
    if (r.message.empty()) r.message = kEmptyReportMessage;

    if (stack) {
        // The stack keeps its head, the log further down its tail. Masking can lengthen a text
        // ("bearer a" grows from 8 to 10 bytes), so the cap applies to the masked one.
        std::string kept(keep_head_bytes(redact_log(valid_text(*stack)), kReportStackBytes));
        if (!kept.empty()) r.stack = std::move(kept);
    }
    if (context) {
        json::sort_object_keys(*context);
        // An oversized context is replaced whole, because JSON text cut in the middle would not
        // parse. Exactly 8,192 bytes still pass.
        if (json::to_text(*context).size() > kReportContextBytes) {
            r.context = json::Value(json::Object{{"truncated", json::Value(true)}});
        } else {
            r.context = std::move(context);
        }
    }
    if (log) {
        std::string kept(keep_tail_bytes(redact_log(valid_text(*log)), kReportLogBytes));
        if (!kept.empty()) r.log = std::move(kept);
    }
    r.at = at;

    // The size budget: the log is halved and then dropped, then the stack is halved; the context
    // goes with the stack, or last.
    for (;;) {
        // The caps count raw bytes, so escapes can still break the budget: a log of 65,536 quotes
        // needs 131,072 bytes, and one halving brings it to 65,536.
        if (json_size(r) <= kReportBytes) return r;
        if (r.log) {
            // The floor ends the halving: a full log reaches 1,024 bytes after six rounds and is
            // dropped in the next.
            if (r.log->size() <= 1024) {
                r.log.reset();
            } else {
                r.log = std::string(keep_tail_bytes(*r.log, r.log->size() / 2));
            }
            continue;
        }
        if (r.stack) {
            r.stack = std::string(keep_head_bytes(*r.stack, r.stack->size() / 2));
            // Tested after the halving, so a stack of 16,384 bytes is dropped at the eighth round,
            // and the context with it, without measuring again.
            if (r.stack->size() <= 64) {
                r.stack.reset();
                r.context.reset();
                return r;
            }
            continue;
        }
        r.context.reset();
        return r;
    }
}

std::optional<std::string> read_file_tail(const std::filesystem::path& file, std::size_t max_bytes) {
    auto bytes = platform::read_file(file, {.max_bytes = max_bytes, .tail = true});
    if (!bytes) return std::nullopt;
    // Each stray byte may grow to a three-byte U+FFFD, so the text can be longer than `max_bytes`;
    // build_report cuts the log again.
    return decode_utf8_lossy(*bytes);
}

std::optional<std::string> read_app_log_tail() {
    auto dir = platform::app_data_dir();
    if (!dir) return std::nullopt;
    return read_file_tail(*dir / "logs" / "orvane.log", kReportLogBytes);
}

}  // namespace orvane
