/*
 * Extracts short pieces of text from files by plain string search, without an XML parser.
 * game_log_tail reads a bounded window from the end of a file, and last_non_blank_lines picks from
 * what split_lines cuts out of it. The line helpers work on views into that text, and only the
 * joined result is a copy.
 */
#include "report/game_files.hpp"

#include <vector>

#include "core/utf8.hpp"
#include "report/record.hpp"

namespace orvane {

namespace {

// Replaced text is not scanned again. `from` must not be empty, or the search would never advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out.append(to);
    }
    out.append(text, at);
    text = std::move(out);
}

}  // namespace

std::optional<std::string> xml_element_text(std::string_view xml, std::string_view name) {
    std::string open = "<" + std::string(name) + ">";
    std::string close = "</" + std::string(name) + ">";
    std::size_t start = xml.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    // The search starts behind the opening tag, so a closing tag before it is ignored.
    std::size_t end = xml.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string text(trim_white_space(xml.substr(start, end - start)));
    replace_all(text, "&lt;", "<");
    replace_all(text, "&gt;", ">");
    replace_all(text, "&quot;", "\"");
    replace_all(text, "&apos;", "'");
    // Must come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand first
    // would turn it into "<".
    replace_all(text, "&amp;", "&");
    return text;
}

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", with no
// empty line after the final break.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    return lines;
}

std::string last_non_blank_lines(std::string_view text, std::size_t count) {
    std::vector<std::string_view> kept;
    for (std::string_view line : split_lines(text)) {
        if (!trim_white_space(line).empty()) kept.push_back(line);
    }
    // With 35 lines kept and a count of 30, output starts at index 5; a count of 0 gives an empty
    // string.
    std::size_t first = kept.size() > count ? kept.size() - count : 0;
    std::string out;
    for (std::size_t i = first; i < kept.size(); ++i) {
        if (i > first) out += '\n';
        out.append(kept[i]);
    }
    return out;
}

std::optional<std::string> game_log_tail(const std::filesystem::path& file) {
    auto text = read_file_tail(file, kGameLogWindowBytes);
    if (!text) return std::nullopt;
    return last_non_blank_lines(*text, kGameLogLines);
}

}  // namespace orvane
