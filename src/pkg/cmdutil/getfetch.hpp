#pragma once

#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/iostreams/iostreams.hpp"

namespace quon::pkg::cmdutil {

// GETs `path` and prints the answer: as JSON (or through jq) when asked,
// otherwise as the generic label/value listing.
Status FetchAndRender(const Context& ctx, const iostreams::IOStreams& io, apiclient::Client& client,
                      std::string_view path, bool json, std::string_view jq_expr);

} // namespace quon::pkg::cmdutil
