/*
 * GETs one path and prints the answer either as JSON (through MaybeJSON) or with the generic
 * renderer.
 */
#include "pkg/cmdutil/getfetch.hpp"

#include "pkg/cmdutil/output.hpp"
#include "pkg/cmdutil/render.hpp"

namespace quon::pkg::cmdutil {

Status FetchAndRender(const Context& ctx, const iostreams::IOStreams& io, apiclient::Client& client,
                      std::string_view path, bool json, std::string_view jq_expr) {
    nlohmann::json answer;
    if (auto st = client.DoJSON(ctx, "GET", path, nullptr, &answer); !st)
        return fail(st.error().wrap(fmt::format("GET {}", path)));
    // A non-empty jq expression means JSON even without --json.
    if (json || !jq_expr.empty()) return MaybeJSON(ctx, io, answer, jq_expr);
    return renderAny(*io.out, answer);
}

} // namespace quon::pkg::cmdutil
