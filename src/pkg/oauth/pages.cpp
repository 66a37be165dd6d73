/*
 * Builds the two HTML pages the browser shows after the sign-in redirect by filling one shared
 * frame through fmt's named arguments: page title, card border colour, card width in pixels,
 * heading colour and the card's inner markup. The success page passes only fixed markup. The error
 * page escapes its heading and message before inserting them, so text that came with the redirect
 * shows up as text and never becomes tags.
 */
#include "pkg/oauth/pages.hpp"

#include <fmt/format.h>

namespace quon::pkg::oauth {

namespace {

// Shared frame of both pages: a dark background with one centred card.
// Braces of the style sheet are doubled for fmt.
constexpr std::string_view frame = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>
  body {{ margin: 0; font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif; background: #0d1117; color: #e6edf3; }}
  .wrap {{ display: flex; align-items: center; justify-content: center; min-height: 100vh; }}
  .card {{ background: #161b22; border: 1px solid {border}; border-radius: 12px; padding: 32px 40px; max-width: {width}px; text-align: center; }}
  .card h1 {{ font-size: 20px; margin: 0 0 8px; color: {heading_color}; }}
  .card p {{ color: #8b949e; line-height: 1.5; margin: 0; }}
  .check {{ font-size: 48px; line-height: 1; margin-bottom: 16px; }}
</style>
</head>
<body>
<div class="wrap">
<div class="card">
{content}
</div>
</div>
</body>
</html>
)";

} // namespace

// Walks the input one byte at a time. Bytes of multibyte UTF-8 never equal the five ASCII
// characters replaced here, so they pass through unchanged. For example, a<b & "c" becomes a&lt;b
// &amp; &#34;c&#34;. The reserve is only a lower bound, since each escape grows the output.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&#34;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Every argument is fixed, so each call returns the same page. Its card is 420 px wide, narrower
// than the 480 px error card.
std::string successPage() {
    return fmt::format(frame, fmt::arg("title", "quon-cli — signed in"),
                       fmt::arg("border", "#30363d"), fmt::arg("width", 420),
                       fmt::arg("heading_color", "#e6edf3"),
                       fmt::arg("content", "<div class=\"check\">✓</div>\n"
                                           "<h1>You're signed in.</h1>\n"
                                           "<p>You can close this window and return to your "
                                           "terminal.</p>"));
}

// Heading and message reach fmt only as arguments, never as a format string, so braces in them are
// printed as they are. Both are escaped before the inner format wraps them in h1 and p.
std::string errorPage(std::string_view heading, std::string_view message) {
    return fmt::format(frame, fmt::arg("title", "quon-cli — error"), fmt::arg("border", "#f85149"),
                       fmt::arg("width", 480), fmt::arg("heading_color", "#f85149"),
                       fmt::arg("content", fmt::format("<h1>{}</h1>\n<p>{}</p>",
                                                       htmlEscape(heading), htmlEscape(message))));
}

} // namespace quon::pkg::oauth
