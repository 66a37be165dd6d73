/*
 * Builds a command tree for CLI tests whose flags bind to the fixture's own fields and whose
 * actions and pre-run hook record what they saw. A test runs argv through execute and then
 * inspects the captured output and the bound values. Flags hold pointers to fields and the lambdas
 * capture this, so a Tree must stay at the address it was built at. run resets the output buffer
 * before each execute, so out holds only the latest run.
 */
#pragma once

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace quon::cli::testing {

// A small tree shaped like the real one: a root with global flags, an auth
// group whose login shadows --host, a calls group and a flag-rich api
// command. Every action records what it saw.
struct Tree {
    // Owns the whole tree; children are handed to add as unique_ptr and are reached through find.
    std::unique_ptr<Command> root;

    std::string host;
    bool no_color = false;
    bool debug = false;

    std::string login_host;
    std::chrono::nanoseconds timeout{};
    bool no_browser = false;
    std::vector<std::string> scopes;

    int limit = 0;
    int page = 0;
    bool yes = false;
    bool json = false;
    std::string jq;
    std::int64_t since = 0;

    std::string method;
    std::vector<std::string> fields;
    std::vector<std::string> headers;
    std::string download;
    double ratio = 0;
    std::string token;

    std::string ran;               // command path of the action that ran
    Args ran_args;                 // its arguments
    std::vector<std::string> hook; // "pre-run <command path>" entries

    Tree() {
        root = std::make_unique<Command>("quon <command> <subcommand> [flags]",
                                         "quon-cli \u2014 command line interface");
        root->long_desc = "quon-cli is the command line interface.\nIt signs in through "
                          "your browser.\n";
        auto& pf = root->persistent_flags();
        pf.string("host", 0, "", "override the API host for this command", &host);
        pf.boolean("no-color", 0, false, "disable ANSI colour output", &no_color);
        pf.boolean("debug", 0, false, "verbose HTTP debug logging to stderr", &debug);
        // Records the path of the command it is handed, in call order.
        root->persistent_pre_run = [this](const Context&, Command& c, const Args&) -> Status {
            hook.push_back("pre-run " + c.command_path());
            return {};
        };

        auto& auth = root->add(std::make_unique<Command>("auth", "Manage authentication"));
        auto& login = auth.add(leaf("login", "Authenticate via browser"));
        login.args = ArgRule::none();
        // Shares its name with the root's persistent --host but binds login_host, so a test can
        // tell which definition took a value.
        login.flags().string("host", 0, "", "override the configured API host", &login_host);
        login.flags().duration("timeout", 0, std::chrono::minutes(5),
                               "how long to wait for the browser callback", &timeout);
        login.flags().boolean("no-browser", 0, false, "skip auto-launching the browser",
                              &no_browser);
        login.flags().string_list("scope", 0, {}, "override scopes to request", &scopes);
        auth.add(leaf("logout", "Log out of a host")).args = ArgRule::none();

        auto& calls = root->add(std::make_unique<Command>("calls", "Inspect calls"));
        calls.aliases = {"call"};
        auto& list = calls.add(leaf("list", "List calls"));
        list.aliases = {"ls"};
        list.args = ArgRule::none();
        list.flags().integer("limit", 'L', 50, "results per page", &limit);
        list.flags().integer("page", 0, 1, "page number (1-indexed)", &page);
        list.flags().boolean("yes", 'y', false, "skip the confirmation prompt", &yes);
        list.flags().boolean("json", 'J', false, "output JSON", &json);
        list.flags().string("jq", 0, "", "filter JSON output through `jq`", &jq);
        // The std::int64_t default matches the 64-bit since field.
        list.flags().integer("since", 0, std::int64_t{0}, "only calls after this id", &since);
        auto& view = calls.add(leaf("view <id>", "Show one call"));
        view.args = ArgRule::exact(1);
        calls.add(leaf("tag <id> <tag>...", "Tag a call")).args = ArgRule::at_least(2);
        // Hidden, so help listings skip it while the command itself still exists.
        calls.add(leaf("secret", "Hidden maintenance")).hidden = true;

        auto& api = root->add(leaf("api [METHOD] <path>", "Make an authenticated request"));
        // Allows one or two arguments, matching the optional METHOD before the required path.
        api.args = ArgRule::range(1, 2);
        api.flags().string("method", 'X', "GET", "HTTP method", &method);
        api.flags().string_list("field", 'F', {}, "key=value field; repeatable", &fields);
        api.flags().string_array("header", 'H', {}, "header to add; repeatable", &headers);
        // Help renders this bare value as string[="@"].
        api.flags().string("download", 'D', "", "save the body to FILE", &download).bare_value("@");
        api.flags().number("ratio", 0, 0.5, "sampling ratio", &ratio);
        api.flags().string("token", 0, "", "bearer token", &token).mark_hidden();
    }

    // Builds a child whose action stores its own command path and arguments in ran and ran_args;
    // the caller still sets args and flags.
    std::unique_ptr<Command> leaf(std::string use, std::string short_desc) {
        auto c = std::make_unique<Command>(std::move(use), std::move(short_desc));
        c->run = [this](const Context&, Command& self, const Args& args) -> Status {
            ran = self.command_path();
            ran_args = args;
            return {};
        };
        return c;
    }

    // Follows child names from the root, for example {"calls", "list"}, and returns the last
    // command reached.
    Command& find(const std::vector<std::string>& path) {
        Command* c = root.get();
        for (const auto& name : path)
            c = c->find_child(name);
        return *c;
    }

    // Clears out so each call's output stands alone, then runs argv from the root with a
    // background context.
    Status run(const Args& argv) {
        out.str("");
        return execute(*root, Context::background(), argv, out);
    }

    std::ostringstream out;
};

} // namespace quon::cli::testing
