#pragma once

#include <string>
#include <string_view>

namespace quon::pkg::oauth {

// The pages the browser shows after the redirect: self-contained HTML, no
// scripts or outside resources.
std::string successPage();
// `heading` and `message` are inserted as text, never as markup.
std::string errorPage(std::string_view heading, std::string_view message);

// Replaces & < > " ' by character references.
std::string htmlEscape(std::string_view text);

} // namespace quon::pkg::oauth
