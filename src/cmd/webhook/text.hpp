#pragma once

#include <string>
#include <string_view>

// The trigger URL cell of `webhook list`.
namespace quon::cmd::webhook {

// A trigger URL of at most 50 bytes unchanged; a longer one as its first 23
// and its last 24 bytes around "...", each part giving up a character the
// cut would split.
std::string TruncateMid(std::string_view url);

} // namespace quon::cmd::webhook
