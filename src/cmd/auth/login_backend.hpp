#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "pkg/http/http.hpp"
#include "pkg/tokenstore/token.hpp"

// The parts of the sign-in that talk to the backend or build its URLs.
namespace quon::cmd::auth {

struct ConsentParams {
    std::string version; // omitted from the URL when empty
    std::string challenge;
    std::string redirect_uri;
    std::vector<std::string> scopes;
    std::string state;
};

// host + "/cli-auth?" + the query with its keys in ascending order.
std::string consentURL(std::string_view host, const ConsentParams& p);

struct Exchange {
    std::string version;
    std::string code;
    std::string verifier;
};

// Trades the authorization code for a token at the CLI token endpoint. The
// token's scope is the one the endpoint returned.
Result<pkg::tokenstore::Token> exchangeCode(const Context& ctx, pkg::http::Client& client,
                                            std::string_view host, const Exchange& ex);

// The signed-in account's e-mail, user name, login or name from the profile
// endpoint; nothing on any failure.
std::optional<std::string> fetchAccountName(const Context& ctx, pkg::http::Client& client,
                                            std::string_view host, std::string_view access_token);

} // namespace quon::cmd::auth
