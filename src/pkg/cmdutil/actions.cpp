/*
 * Builds the shared parts of single-call commands: a client maker that waits until it is called, a
 * confirm-or-abort step, API calls that accept only an object answer, and a write runner that
 * chains these. RunWriteCall asks first, then sends through CallForObject, then prints either the
 * answer as JSON or a check-mark line. NewCmdFetch keeps its options in a shared_ptr captured by
 * the command's run closure. The flag variables bound into those options therefore live as long as
 * the command. At run time the path is built before the client, so an argument error comes before
 * any configuration error.
 */
#include "pkg/cmdutil/actions.hpp"

#include <map>
#include <ostream>

#include "cli/strconv.hpp"
#include "pkg/cmdutil/confirm.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/getfetch.hpp"
#include "pkg/cmdutil/printjson.hpp"
#include "pkg/record/record.hpp"

namespace quon::pkg::cmdutil {

ClientMaker ClientFrom(factory::Factory& f) {
    // The lambda captures the factory by reference, so the factory must outlive every call of the
    // returned maker; no client exists until the maker is called.
    return [&f] { return f.Client(); };
}

std::string CheckMark(const iostreams::IOStreams& io) {
    return io.green("\u2713");
}

Result<bool> ConfirmOrAbort(const iostreams::IOStreams& io, std::string_view question, bool yes) {
    // QUON_TRY returns Confirm's error from this function as it is; only a definite yes gives
    // true.
    if (QUON_TRY(Confirm(&io, question, yes)) == Answer::yes) return true;
    *io.err_out << "Aborted.\n";
    return false;
}

namespace {

// An answer that must be an object: null passes, any other value fails as
// the client's decoding would.
Result<nlohmann::json> objectOrNull(nlohmann::json answer) {
    if (answer.is_null()) return answer;
    using Object = std::map<std::string, nlohmann::json>;
    // The decoded map only serves as a check and is discarded; the JSON as received is what comes
    // back.
    QUON_TRY(wrap_error(record::decode_as<Object>(answer), "apiclient: decode response"));
    return answer;
}

} // namespace

Result<nlohmann::json> CallForObject(const Context& ctx, apiclient::Client& client,
                                     std::string_view method, std::string_view path,
                                     const nlohmann::json* body) {
    nlohmann::json answer;
    QUON_TRY(client.DoJSON(ctx, method, path, body, &answer));
    return objectOrNull(std::move(answer));
}

Result<nlohmann::json> CallForObject(const Context& ctx, apiclient::Client& client,
                                     std::string_view method, std::string_view path,
                                     const std::string* text) {
    // The text variant fills an ordered_json; converting it to nlohmann::json below stores the
    // object in a sorted map, so key order is not kept.
    nlohmann::ordered_json answer;
    QUON_TRY(client.DoJSONText(ctx, method, path, text, &answer));
    return objectOrNull(nlohmann::json(std::move(answer)));
}

Status RunWriteCall(const Context& ctx, const iostreams::IOStreams& io, apiclient::Client& client,
                    const WriteCall& call) {
    // An empty question skips asking; a declined question ends the command with success and
    // nothing sent.
    if (!call.question.empty() && !QUON_TRY(ConfirmOrAbort(io, call.question, call.yes))) return {};
    // When both are set, `text` wins over `body`.
    auto answer = QUON_TRY(wrap_error(
        call.text != nullptr ? CallForObject(ctx, client, call.method, call.path, call.text)
                             : CallForObject(ctx, client, call.method, call.path, call.body),
        call.failure));
    // With `json`, PrintJSON's status is the result and no check mark is printed.
    if (call.json) return PrintJSON(io, answer);
    *io.out << CheckMark(io) << " " << call.done << "\n";
    return {};
}

nlohmann::json
TextBody(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    auto body = nlohmann::json::object();
    for (const auto& [key, value] : pairs) {
        // Empty values are left out, and for a repeated key the last one wins;
        // {{"name","a"},{"note",""}} gives {"name":"a"}.
        if (!value.empty()) body[std::string(key)] = std::string(value);
    }
    return body;
}

namespace {

struct FetchOptions {
    iostreams::IOStreams* io = nullptr;
    ClientMaker client;
    PathFn path;
    bool json = false;
    std::string jq;
};

Status fetchRun(const Context& ctx, const FetchOptions& opts, const cli::Args& args) {
    // The path comes first, so a bad argument fails before the client (and its configuration) is
    // made.
    auto path = QUON_TRY(opts.path(args));
    auto client = QUON_TRY(opts.client());
    return FetchAndRender(ctx, *opts.io, *client, path, opts.json, opts.jq);
}

} // namespace

std::unique_ptr<cli::Command> NewCmdFetch(factory::Factory& f, std::string use,
                                          std::string short_desc, cli::ArgRule args, PathFn path) {
    auto cmd = std::make_unique<cli::Command>(std::move(use), std::move(short_desc));
    cmd->args = args;
    // Shared, because the flag bindings point into these options and the run closure keeps them
    // alive after this function returns.
    auto opts = std::make_shared<FetchOptions>();
    opts->io = f.IOStreams;
    opts->client = ClientFrom(f);
    opts->path = std::move(path);
    JSONFlag(*cmd, &opts->json);
    JqFlag(*cmd, &opts->jq);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& a) -> Status {
        return fetchRun(ctx, *opts, a);
    };
    return cmd;
}

std::unique_ptr<cli::Command> NewCmdFetch(factory::Factory& f, std::string use,
                                          std::string short_desc, std::string path) {
    return NewCmdFetch(
        f, std::move(use), std::move(short_desc), cli::ArgRule::none(),
        [path = std::move(path)](const cli::Args&) -> Result<std::string> { return path; });
}

} // namespace quon::pkg::cmdutil
