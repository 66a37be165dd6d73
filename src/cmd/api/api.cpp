/*
 * Implements `quon api`, a generic authenticated request command. runAPI takes the method and path
 * from the positional arguments or from --method, and builds the URL against the client's host. It
 * turns the fields into a query string for GET and HEAD, or into a JSON body for other methods
 * unless --input supplies one. It then either hands off to the paginator or makes one raw request.
 * When stdout is piped without --jq the answer is streamed; otherwise it is buffered for
 * re-indenting or jq, and the HTTP status becomes the exit status.
 */
#include "cmd/api/api.hpp"

#include <algorithm>
#include <ostream>

#include "cli/quote.hpp"
#include "cmd/api/input.hpp"
#include "cmd/api/output.hpp"
#include "cmd/api/paginate.hpp"
#include "cmd/api/query.hpp"
#include "cmd/api/raw.hpp"
#include "cmd/api/request.hpp"
#include "cmd/api/stream.hpp"
#include "pkg/http/url.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::api {

namespace {

// Filled by the flag bindings and, on each run, by the lambda with the positional arguments;
// runAPI only reads it.
struct APIOptions {
    pkg::factory::Factory* factory = nullptr;
    std::vector<std::string> args;

    std::string method;
    std::vector<std::string> fields;
    std::vector<std::string> string_fields;
    std::vector<std::string> headers;
    std::string input;
    bool paginate = false;
    std::string jq;
    bool debug_request = false;
    bool silent = false;
};

// Strips whitespace from both ends and uppercases each byte, so " post\n" becomes "POST"; empty or
// all-whitespace input gives an empty string.
std::string trimUpper(std::string_view s) {
    constexpr std::string_view space = " \t\n\v\f\r";
    auto first = s.find_first_not_of(space);
    std::string out;
    if (first != std::string_view::npos)
        out = std::string(s.substr(first, s.find_last_not_of(space) - first + 1));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

struct Target {
    std::string method;
    std::string path;
};

// Two arguments mean METHOD PATH, and the positional method overrides --method; with one argument,
// args[0] is the path. ArgRule::range(1, 2) rules out any other count.
Result<Target> methodAndPath(const APIOptions& opts) {
    if (opts.args.size() == 2) {
        auto method = trimUpper(opts.args[0]);
        if (!validMethod(method))
            return fail("invalid HTTP method {} (allowed: GET, HEAD, POST, PUT, PATCH, DELETE)",
                        cli::quote(opts.args[0]));
        return Target{method, opts.args[1]};
    }
    auto method = trimUpper(opts.method);
    // Reached only when -X is given an empty or all-whitespace value, since the flag itself
    // defaults to GET.
    if (method.empty()) method = "GET";
    if (!validMethod(method))
        return fail("invalid --method {} (allowed: GET, HEAD, POST, PUT, PATCH, DELETE)",
                    cli::quote(method));
    return Target{method, opts.args[0]};
}

// When a key appears in both lists, the --field-string entry wins: -F n=1 --field-string n=1 sends
// the string "1".
Result<FieldMap> mergedFields(const APIOptions& opts) {
    auto fields = QUON_TRY(parseFields(opts.fields, Inference::typed));
    auto strings = QUON_TRY(parseFields(opts.string_fields, Inference::strings_only));
    for (auto& [k, v] : strings)
        fields[k] = std::move(v);
    return fields;
}

// Prints only the first value of each header and prints the body only when one was built; the
// token is never passed in.
void printDebug(std::ostream& err, std::string_view method, std::string_view url,
                const HeaderMap& headers, const std::optional<std::string>& body) {
    err << "DEBUG " << method << ' ' << url << '\n';
    if (!headers.empty()) {
        err << "DEBUG headers:\n";
        for (const auto& [name, values] : headers)
            err << "  " << name << ": " << values.front() << '\n';
    }
    if (body) err << "DEBUG body: " << *body << '\n';
}

Status runAPI(const Context& ctx, const APIOptions& opts) {
    auto& f = *opts.factory;
    auto& io = *f.IOStreams;
    auto client = QUON_TRY(f.Client());

    auto target = QUON_TRY(methodAndPath(opts));
    auto url = QUON_TRY(buildURL(client->Host(), target.path));
    auto headers = QUON_TRY(parseHeaders(opts.headers));
    auto fields = QUON_TRY(mergedFields(opts));

    std::optional<std::string> body;
    // GET and HEAD never carry a body: fields become query parameters, and --input is not read.
    if (target.method == "GET" || target.method == "HEAD") {
        if (!fields.empty()) {
            url = QUON_TRY(appendQuery(url, fields));
        } else if (opts.paginate && target.method == "GET") {
            // Later pages are asked for with the query re-encoded.
            QUON_TRY(checkQuery(url));
        }
    } else if (!opts.input.empty()) {
        // For body methods, --input takes precedence and the fields are then not used.
        body = QUON_TRY(readInput(opts.input, io.in));
    } else if (!fields.empty()) {
        // The fields become one JSON object encoded compactly, for example
        // {"count":10,"name":"Test"} from -F name=Test -F count=10.
        nlohmann::json object(fields);
        body = QUON_TRY(
            wrap_error(pkg::jsonio::encode(object, pkg::jsonio::Layout::compact), "marshal body"));
    }

    // Runs after the body is final and before any network use, so it shows what will be sent apart
    // from the token.
    if (opts.debug_request) printDebug(*io.err_out, target.method, url, headers, body);

    // The token is looked up while the connection is set up.
    auto token = client->LookUpToken();
    auto http = f.HTTPClient();
    auto user_agent = "quon-cli/" + f.AppVersion;

    // Pagination applies only to GET; --paginate with any other method makes a single request.
    if (opts.paginate && target.method == "GET") {
        PaginateRequest req{url,
                            client->Host(),
                            QUON_TRY(token.get()),
                            user_agent,
                            headers,
                            opts.jq,
                            opts.silent ? Silent::yes : Silent::no};
        return runPaginated(ctx, io, *http, req);
    }

    // Only the API's own origin gets the token; without one stored, no
    // request is made at all.
    Bearer bearer;
    if (pkg::http::SameOrigin(url, client->Host()))
        bearer = [&] { return token.get(ctx); };
    else
        QUON_TRY(token.get());
    // Streaming is chosen only when stdout is not a terminal and no --jq expression is given.
    if (!io.is_stdout_tty && opts.jq.empty()) {
        // Piped output passes the answer on as it arrives, however large.
        StreamedOutput printer(io, opts.silent ? Silent::yes : Silent::no);
        const auto sink = printer.sink();
        auto resp = doRaw(ctx, *http, target.method, url, bearer, body, user_agent, headers, &sink);
        // A write failure on stdout is reported ahead of any transfer error from the same request.
        if (printer.write_error()) return fail(*printer.write_error());
        if (!resp) return fail(token.failureToReport(resp.error()));
        // Reached only after a successful transfer, so any output still held by the printer is
        // flushed before the status is mapped.
        QUON_TRY(printer.finish());
        return statusToExit(resp->status);
    }
    // The terminal's re-indented form and jq need the whole answer, which
    // the HTTP client holds up to its limit.
    auto resp = doRaw(ctx, *http, target.method, url, bearer, body, user_agent, headers);
    if (!resp) return fail(token.failureToReport(resp.error()));
    // --silent hides only 2xx bodies; any other status still prints its body.
    if (!(opts.silent && resp->status >= 200 && resp->status <= 299)) {
        QUON_TRY(writeOutput(io, resp->body, opts.jq, io.is_stdout_tty ? Pretty::yes : Pretty::no));
    }
    return statusToExit(resp->status);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdAPI(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "api [METHOD] <path>", "Make an authenticated request to any /api/v1 endpoint");
    cmd->long_desc = "quon api is a generic escape hatch for the call-center backend.\n"
                     "The path you pass is normalised so all of\n"
                     "'/campaigns', 'campaigns' and '/api/v1/campaigns' work identically.\n\n"
                     "For GET/HEAD requests --field becomes query parameters; for POST/PUT/\n"
                     "PATCH it builds a JSON body with light type inference. Pipe a body\n"
                     "in with --input -, or read it from disk with --input file.json.";
    cmd->example = "  quon api /campaigns\n"
                   "  quon api GET /campaigns\n"
                   "  quon api campaigns --field type=transactional\n"
                   "  quon api /campaigns -X POST --field name=Test --field count=10\n"
                   "  quon api POST /campaigns --field name=Test\n"
                   "  quon api /campaigns/362 -X PATCH --field status=paused\n"
                   "  echo '{\"name\":\"X\"}' | quon api campaigns -X POST --input -\n"
                   "  quon api /campaigns --paginate --jq '.data.campaigns[].id'";
    // Accepts either PATH alone or METHOD PATH.
    cmd->args = cli::ArgRule::range(1, 2);

    auto opts = std::make_shared<APIOptions>();
    opts->factory = &f;
    auto& fl = cmd->flags();
    // Because the flag defaults to GET, methodAndPath's empty-method fallback matters only for an
    // explicitly empty -X.
    fl.string("method", 'X', "GET", "HTTP method (GET, HEAD, POST, PUT, PATCH, DELETE)",
              &opts->method);
    fl.string_list("field", 'F', {},
                   "key=value to add as query/body field; repeatable; numbers and bools "
                   "auto-detected",
                   &opts->fields);
    fl.string_list("field-string", 0, {},
                   "key=value to add as a string field (no type inference); repeatable",
                   &opts->string_fields);
    fl.string_list("header", 'H', {}, "\"Key: Value\" header to add; repeatable", &opts->headers);
    fl.string("input", 0, "",
              "read raw body from FILE, or '-' for stdin (overrides --field on body methods)",
              &opts->input);
    fl.boolean("paginate", 0, false,
               "follow next-page hints (GET only); concatenates list responses", &opts->paginate);
    fl.string("jq", 0, "", "filter response through jq EXPR (jq must be on $PATH)", &opts->jq);
    fl.boolean("debug-request", 0, false,
               "print the resolved URL/method/headers (no auth token) to stderr",
               &opts->debug_request);
    fl.boolean("silent", 0, false, "suppress response body on success (still emits non-2xx bodies)",
               &opts->silent);

    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // The arguments are stored on each run so that methodAndPath sees the current ones.
        opts->args = args;
        return runAPI(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::api
