#include <filesystem>
#include <ostream>
#include <thread>

#include "cli/quote.hpp"
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/phone/phone.hpp"
#include "pkg/progress/progress.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct ImportOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string database_id;
    std::string file;
    std::string from;
    std::string format;
    int batch_size = 500;
    bool dry_run = false;
    bool json = false;
};

// The answer to an upload is not used, but it must be JSON as any answer.
Status checkAnswer(const std::string& answer) {
    if (answer.find_first_not_of(" \t\r\n") == std::string::npos) return {};
    if (auto v = pkg::jsonio::parse_json_first(answer); !v)
        return fail(v.error().wrap("apiclient: decode response"));
    return {};
}

Status upload(const Context& ctx, pkg::apiclient::Client& client, std::int64_t database_id,
              const ContactList& contacts, std::size_t batch_size, std::ostream& progress) {
    const std::string path = fmt::format("/api/v1/databases/{}/contacts", database_id);
    const std::size_t n = contacts.size();
    const std::size_t batches = (n + batch_size - 1) / batch_size;
    for (std::size_t k = 1; k <= batches; ++k) {
        const std::size_t from = (k - 1) * batch_size;
        const std::size_t to = std::min(n, from + batch_size);
        const std::string body = contacts.array(from, to);
        auto answer = client.DoText(ctx, "POST", path, &body);
        Status st = answer ? checkAnswer(*answer) : Status(std::unexpected(answer.error()));
        if (!st) return fail(st.error().wrap(fmt::format("upload batch {}/{}", k, batches)));
        progress << fmt::format("Uploaded batch {}/{} ({}/{} contacts)\n", k, batches, to, n);
        progress.flush();
    }
    return {};
}

Status importRun(const Context& ctx, const ImportOptions& opts) {
    auto database_id = QUON_TRY(cmdutil::ParseID(opts.database_id, cmdutil::kDatabaseID));
    if (opts.batch_size < 1)
        return fail("--batch-size must be at least 1, got {}", opts.batch_size);
    if (!opts.file.empty() && !opts.from.empty() && opts.file != opts.from)
        return fail("--file and --from disagree: {} vs {}", cli::quote(opts.file),
                    cli::quote(opts.from));
    const std::string path = !opts.from.empty() ? opts.from : opts.file;
    if (path.empty()) return fail("--from FILE is required (or legacy --file)");
    const std::string format = !opts.format.empty() ? opts.format : DetectFormat(path);

    auto& io = *opts.io;
    ReadOptions read;
    read.valid_phone = pkg::phone::IsValidInternational;
    read.threads = std::max(1u, std::thread::hardware_concurrency());
    pkg::progress::Line progress(io);
    std::error_code size_error;
    const auto size = std::filesystem::file_size(path, size_error);
    progress.Start(size_error ? -1 : static_cast<std::int64_t>(size));
    read.progress = [&](std::size_t bytes) { progress.Add(bytes); };
    auto parsed = ReadContactsFile(path, format, read);
    progress.Done();
    if (!parsed) return fail(parsed.error().wrap(fmt::format("parse {}", path)));
    const std::size_t kept = parsed->kept.size();
    *io.err_out << fmt::format("Parsed {} valid contacts ({} skipped: invalid phone)\n", kept,
                               parsed->skipped);
    io.err_out->flush();
    if (opts.dry_run) return {};
    if (kept == 0) return fail("nothing to upload");

    auto client = QUON_TRY(opts.client());
    QUON_TRY(upload(ctx, *client, database_id, parsed->kept,
                    static_cast<std::size_t>(opts.batch_size), *io.err_out));
    if (opts.json) {
        *io.out << fmt::format(R"({{"imported":{},"skipped":{},"total":{}}})", kept,
                               parsed->skipped, kept + parsed->skipped)
                << '\n';
    } else {
        *io.out << cmdutil::CheckMark(io)
                << fmt::format(" Imported {} contacts ({} skipped)\n", kept, parsed->skipped);
    }
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdImport(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "import <db_id>", "Bulk-import contacts into a database from CSV/JSON/JSONL");
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ImportOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("file", 0, "", "alias for --from (legacy)", &opts->file);
    fl.string("from", 0, "", "path to CSV/JSON/JSONL file (required)", &opts->from);
    fl.string("format", 0, "", "csv|json|jsonl (default: detect by extension)", &opts->format);
    fl.integer("batch-size", 0, 500, "contacts per POST request", &opts->batch_size);
    fl.boolean("dry-run", 0, false, "parse and validate only; don't upload", &opts->dry_run);
    cmdutil::RawJSONFlag(*cmd, &opts->json, "emit summary as JSON");
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->database_id = args[0];
        return importRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
