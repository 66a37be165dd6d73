#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/factory/factory.hpp"
#include "pkg/iostreams/iostreams.hpp"

// Plumbing shared by the commands that read one endpoint or write one
// resource: the client maker, the success mark, the confirm-or-abort step
// and the generic read command.
namespace quon::pkg::cmdutil {

// Makes the API client of a run: the configuration, then a client for its
// host, the first error unchanged.
using ClientMaker = std::function<Result<std::unique_ptr<apiclient::Client>>()>;
ClientMaker ClientFrom(factory::Factory& f);

// "✓", green when colour is on.
std::string CheckMark(const iostreams::IOStreams& io);

// Asks the question through Confirm unless `yes`. A "no" prints "Aborted."
// on standard error and gives false; Confirm's errors come back unchanged.
Result<bool> ConfirmOrAbort(const iostreams::IOStreams& io, std::string_view question, bool yes);

// One call whose answer is a JSON object; an empty answer gives null.
// Any other JSON value fails as the client's decoding would.
Result<nlohmann::json> CallForObject(const Context& ctx, apiclient::Client& client,
                                     std::string_view method, std::string_view path,
                                     const nlohmann::json* body);
// The same with a body that is JSON text already, sent as it is.
Result<nlohmann::json> CallForObject(const Context& ctx, apiclient::Client& client,
                                     std::string_view method, std::string_view path,
                                     const std::string* text);

// One write a command makes: the question (asked through ConfirmOrAbort
// unless empty), the call (its failure wrapped with `failure`, its answer an
// object as CallForObject wants it), then the answer as JSON with `json`, or
// the check mark and `done` on standard output. The body is `body` encoded,
// or `text`: JSON text sent as it is.
struct WriteCall {
    std::string question;
    bool yes = false;
    std::string_view method;
    std::string path;
    const nlohmann::json* body = nullptr;
    const std::string* text = nullptr;
    std::string_view failure;
    bool json = false;
    std::string done;
};
Status RunWriteCall(const Context& ctx, const iostreams::IOStreams& io, apiclient::Client& client,
                    const WriteCall& call);

// A request body of texts: the pairs whose value is not empty, keys sorted.
nlohmann::json TextBody(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

// The path a read command GETs, built from its arguments; an argument error
// is reported before the configuration is read.
using PathFn = std::function<Result<std::string>(const cli::Args&)>;

// A command that GETs one path and prints the answer with the generic
// renderer, or as JSON with --json/-J and --jq.
std::unique_ptr<cli::Command> NewCmdFetch(factory::Factory& f, std::string use,
                                          std::string short_desc, cli::ArgRule args, PathFn path);
// The same for a command without arguments and one fixed path.
std::unique_ptr<cli::Command> NewCmdFetch(factory::Factory& f, std::string use,
                                          std::string short_desc, std::string path);

} // namespace quon::pkg::cmdutil
