/*
 * Implements `contacts export <db_id>`, which downloads a database's export as text and converts
 * it to CSV. exportRun first settles the path: --output, the legacy --out, or a name derived from
 * the database. exportInto then downloads the answer with a progress line and feeds the CSV chunks
 * to a write callback. For "-" the callback writes to stdout; otherwise it writes to an AtomicFile
 * that is committed only after every chunk is written. Summary messages go to stderr, so stdout
 * carries only CSV.
 */
#include <ostream>

#include "base/atomic_file.hpp"
#include "cli/quote.hpp"
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "cmd/contacts/export_csv.hpp"
#include "cmd/contacts/records.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/format.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/cmdutil/request.hpp"
#include "pkg/progress/progress.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

struct ExportOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string database_id;
    std::string output;
    std::string out; // legacy name of --output
    bool spreadsheet_safe = false;
};

// The database's name through Slug, or db-<id>, as a file name.
std::string defaultPath(const Context& ctx, pkg::apiclient::Client& client,
                        const std::string& database_id) {
    // Without the name the file is named after the id instead.
    auto answer = cmdutil::Get<detailResp<dbName>>(
        ctx, client, cmdutil::IdPath("/api/v1/databases", database_id));
    // A failed request and a response without data both leave the name empty, which falls back to
    // the id.
    const std::string name = answer && answer->data ? answer->data->name : "";
    // For example, database 290 gives "db-290.csv" when its name is unknown, and a name "Q3 Leads"
    // gives "q3-leads.csv" through Slug.
    if (name.empty()) return "db-" + database_id + ".csv";
    return Slug(name) + ".csv";
}

// Fetches the export and writes it as CSV; returns the contact count.
Result<std::size_t> exportInto(const Context& ctx, pkg::apiclient::Client& client,
                               const ExportOptions& opts, const WriteFn& write) {
    const auto& io = *opts.io;
    // The progress line follows the download: start receives the size announced for it, and add
    // receives each received chunk's byte count.
    pkg::progress::Line progress(io);
    pkg::apiclient::Client::ReceiveProgress received{
        .start = [&](std::int64_t total) { progress.Start(total); },
        .add = [&](std::size_t bytes) { progress.Add(bytes); },
    };
    auto answer =
        client.DoText(ctx, "GET", cmdutil::IdPath("/api/v1/databases", opts.database_id, "/export"),
                      nullptr, received);
    // Done runs before the result is checked, so the progress line is finished even when the
    // download failed.
    progress.Done();
    if (!answer) return std::unexpected(answer.error());
    // The whole answer is in memory by now; CSV conversion starts only after the download has
    // completed.
    return WriteExportCSV(*answer, write,
                          opts.spreadsheet_safe ? Cells::spreadsheet_safe : Cells::exact);
}

Status exportRun(const Context& ctx, const ExportOptions& opts) {
    auto& io = *opts.io;
    auto client = QUON_TRY(opts.client());
    // Both flags may be given only if they are equal. For example, `--out a.csv --output a.csv` is
    // accepted, but `--out a.csv --output b.csv` fails.
    if (!opts.out.empty() && !opts.output.empty() && opts.out != opts.output)
        return fail("--out and --output disagree: {} vs {}", cli::quote(opts.out),
                    cli::quote(opts.output));
    // When both flags are set they are equal by this point, so taking --output first loses
    // nothing.
    std::string path = !opts.output.empty() ? opts.output : opts.out;
    // The default name costs one extra request for the database name, made only when no path was
    // given.
    if (path.empty()) path = defaultPath(ctx, *client, opts.database_id);

    // "-" means stdout; no file is created in that case.
    if (path == "-") {
        auto count = QUON_TRY(exportInto(ctx, *client, opts, [&](std::string_view bytes) -> Status {
            // The stream is checked after each chunk, so a broken stdout returns a failure from
            // the callback and ends the conversion.
            io.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!*io.out) return fail("write output: stream error");
            return {};
        }));
        // Flushes the CSV before the summary goes to stderr.
        io.out->flush();
        *io.err_out << cmdutil::CheckMark(io) << " Exported "
                    << cmdutil::FormatInt(static_cast<std::int64_t>(count))
                    << " contacts to stdout\n";
        return {};
    }

    // The file appears only once the whole export is written: a failure
    // leaves whatever was at the path before untouched.
    auto file = QUON_TRY(AtomicFile::Create(path));
    // Any failure here returns before Commit.
    auto count = QUON_TRY(
        exportInto(ctx, *client, opts, [&](std::string_view bytes) { return file.Write(bytes); }));
    // Commit is what makes the file appear at the path; if it fails, the command fails and no
    // success line is printed.
    QUON_TRY(file.Commit());
    *io.err_out << cmdutil::CheckMark(io) << " Exported "
                << cmdutil::FormatInt(static_cast<std::int64_t>(count)) << " contacts to " << path
                << '\n';
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdExport(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>("export <db_id>",
                                              "Export all contacts in a database to CSV");
    cmd->long_desc =
        "Export all contacts in a database to CSV.\n\n"
        "By default writes to <db-name>.csv in the current directory. Use -o/--output\n"
        "to choose a different path. Pass '-' as the output path to write to stdout\n"
        "(useful for shell redirection: quon contacts export 290 -o - > out.csv).\n\n"
        "The legacy --out flag is kept as an alias for --output.";
    cmd->args = cli::ArgRule::exact(1);
    auto opts = std::make_shared<ExportOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    cmd->flags().string("output", 'o', "",
                        "output path; '-' writes to stdout (default: <db-name>.csv)",
                        &opts->output);
    // --out is bound to its own field, so exportRun can tell when it disagrees with --output.
    cmd->flags().string("out", 0, "", "alias for --output (legacy)", &opts->out);
    cmd->flags().boolean("spreadsheet-safe", 0, false,
                         "put ' before cells that start with =, +, -, @, tab or CR, so "
                         "spreadsheets show them as text",
                         &opts->spreadsheet_safe);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        opts->database_id = args[0];
        return exportRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
