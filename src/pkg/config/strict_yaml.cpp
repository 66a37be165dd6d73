#include "pkg/config/strict_yaml.hpp"

#include <sstream>
#include <string>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include "pkg/text/utf8.hpp"

namespace quon::pkg::config {

namespace {

YAML::Mark markAt(std::string_view text, std::size_t pos) {
    YAML::Mark mark;
    mark.pos = static_cast<int>(pos);
    for (std::size_t i = 0; i < pos; ++i) {
        if (text[i] == '\n') {
            ++mark.line;
            mark.column = 0;
        } else {
            ++mark.column;
        }
    }
    return mark;
}

std::unexpected<Error> errorAt(std::string_view text, std::size_t pos, const std::string& what) {
    return fail("{}", YAML::ParserException(markAt(text, pos), what).what());
}

// The c-printable set of YAML 1.2: tab, line feed, carriage return and the
// printable characters; U+0085 (next line) is allowed too.
bool printable(char32_t c) {
    if (c == '\t' || c == '\n' || c == '\r' || c == 0x85) return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return c != 0xFFFE && c != 0xFFFF;
}

Status checkCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const text::Rune r = text::decode_rune(text, i);
        if (r.value == text::kRuneError && r.width == 1) return errorAt(text, i, "invalid UTF-8");
        if (!printable(r.value))
            return errorAt(text, i,
                           fmt::format("control character U+{:04X} is not allowed",
                                       static_cast<std::uint32_t>(r.value)));
        i += r.width;
    }
    return {};
}

// Where a node's content starts: past its tag and anchor, if any.
std::size_t pastProperties(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == '!' || text[pos] == '&')) {
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\n' &&
               text[pos] != '\r')
            ++pos;
        while (pos < text.size()) {
            if (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r') {
                ++pos;
            } else if (text[pos] == '#') {
                while (pos < text.size() && text[pos] != '\n')
                    ++pos;
            } else {
                break;
            }
        }
    }
    return pos;
}

// Whether the quoted scalar opening at `open` is closed before the text ends.
bool closed(std::string_view text, std::size_t open) {
    const char quote = text[open];
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (quote == '"' && text[i] == '\\') {
            ++i; // the escaped character
        } else if (text[i] == quote) {
            if (quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
                ++i; // '' is a quote inside a single-quoted scalar
                continue;
            }
            return true;
        }
    }
    return false;
}

// Notes the first quoted scalar that is never closed.
class QuoteCheck : public YAML::EventHandler {
  public:
    explicit QuoteCheck(std::string_view text) : text_(text) {}

    std::optional<std::size_t> unclosed;

    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  const std::string&) override {
        if (unclosed || mark.pos < 0) return;
        const std::size_t at = pastProperties(text_, static_cast<std::size_t>(mark.pos));
        if (at < text_.size() && (text_[at] == '"' || text_[at] == '\'') && !closed(text_, at))
            unclosed = at;
    }
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}

  private:
    std::string_view text_;
};

} // namespace

Status CheckStrictYAML(std::string_view text) {
    QUON_TRY(checkCharacters(text));
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    QuoteCheck check(text);
    // The configuration is the first document, as the loader reads it; a
    // malformed stream can make the parser report empty documents forever.
    try {
        parser.HandleNextDocument(check);
    } catch (const YAML::Exception& e) {
        return fail("{}", e.what());
    }
    if (check.unclosed) return errorAt(text, *check.unclosed, "unterminated quoted scalar");
    return {};
}

} // namespace quon::pkg::config
