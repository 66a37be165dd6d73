/*
 * Runs `contacts import`. NewCmdImport binds every flag to a field of a shared ImportOptions, and
 * importRun works through them in order: it checks the flags, reads the file through readFile, and
 * then either prints a dry-run summary or uploads the kept contacts in batches. readFile streams
 * the file with a progress line and, when asked, a rejects file. If an upload fails partway, the
 * count already stored becomes the --skip of a printed resume command that repeats the other flags
 * given. Summaries go to io.out; messages and progress go to io.err_out.
 */
#include <filesystem>
#include <ostream>
#include <thread>

#include "cli/quote.hpp"
#include "cmd/contacts/commands.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "cmd/contacts/import_rejects.hpp"
#include "cmd/contacts/import_upload.hpp"
#include "pkg/cmdutil/actions.hpp"
#include "pkg/cmdutil/flags.hpp"
#include "pkg/cmdutil/ids.hpp"
#include "pkg/phone/phone.hpp"
#include "pkg/progress/progress.hpp"

namespace quon::cmd::contacts {

namespace {

namespace cmdutil = pkg::cmdutil;

// resumeCommand leaves out --batch-size when the value equals this one.
constexpr int kDefaultBatchSize = 500;

struct ImportOptions {
    pkg::iostreams::IOStreams* io = nullptr;
    cmdutil::ClientMaker client;
    std::string database_id;
    std::string file;
    std::string from;
    std::string format;
    int batch_size = kDefaultBatchSize;
    bool dry_run = false;
    bool json = false;
    std::string delimiter;
    std::string phone_column;
    std::string name_column;
    std::string rejects;
    int skip = 0;
};

// The separator --delimiter names: one of the four that spreadsheets use.
Result<char> parseDelimiter(const std::string& text) {
    // An empty value returns '\0', which tells the CSV reader to detect the separator from the
    // header line.
    if (text.empty()) return '\0';
    if (text == "," || text == ";" || text == "|") return text[0];
    // Accepts a real tab, the two characters backslash-t as typed in a shell, or the word "tab".
    if (text == "\t" || text == "\\t" || text == "tab") return '\t';
    return fail("--delimiter must be \",\", \";\", \"|\" or tab, got {}", cli::quote(text));
}

// A word as a POSIX shell reads it back: bare when it holds only safe
// characters, else in single quotes.
std::string shellWord(std::string_view word) {
    constexpr std::string_view kSafe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789@%_+=:,./-";
    // An empty word fails this test and comes out as '' so the empty argument survives.
    if (!word.empty() && word.find_first_not_of(kSafe) == std::string_view::npos)
        return std::string(word);
    std::string out = "'";
    for (char c : word) {
        // A quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
        // 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// The command that repeats this import after the first `skip` contacts.
std::string resumeCommand(const ImportOptions& opts, std::int64_t database_id,
                          const std::string& path, std::size_t skip) {
    // The path is always given as --from, even when the user passed --file.
    std::string cmd =
        fmt::format("quon contacts import {} --from {}", database_id, shellWord(path));
    // Flags left empty are omitted, so the command repeats only the flags that were given.
    auto add = [&](std::string_view flag, const std::string& value) {
        if (!value.empty()) cmd += fmt::format(" {} {}", flag, shellWord(value));
    };
    add("--format", opts.format);
    add("--delimiter", opts.delimiter);
    add("--phone-column", opts.phone_column);
    add("--name-column", opts.name_column);
    if (opts.batch_size != kDefaultBatchSize)
        cmd += fmt::format(" --batch-size {}", opts.batch_size);
    add("--rejects", opts.rejects);
    // The earlier --skip is not repeated; the new one below replaces it.
    if (opts.json) cmd += " --json";
    return cmd + fmt::format(" --skip {}", skip);
}

// The --dry-run --json summary.
std::string dryRunSummary(const ParsedContacts& parsed, std::size_t batch_size, std::size_t skip) {
    // importRun has already rejected skip > kept, so this cannot wrap. Batches are rounded up:
    // 1201 left with batch size 500 gives (1201+499)/500 = 3, and 0 left gives 0.
    const std::size_t rest = parsed.kept.size() - skip;
    return fmt::format(R"({{"kept":{},"skipped":{{"invalid_phone":{},"no_phone":{},)"
                       R"("row_too_short":{}}},"skip":{},"batches":{},"batch_size":{}}})",
                       parsed.kept.size(), parsed.skipped.invalid_phone, parsed.skipped.no_phone,
                       parsed.skipped.row_too_short, skip, (rest + batch_size - 1) / batch_size,
                       batch_size);
}

Result<ParsedContacts> readFile(const ImportOptions& opts, const std::string& path,
                                const std::string& format, char delimiter, RejectSink* rejects) {
    ReadOptions read;
    read.valid_phone = pkg::phone::IsValidInternational;
    // hardware_concurrency returns 0 when the count is unknown, so both that case and a single
    // core give 0 workers.
    const unsigned cores = std::thread::hardware_concurrency();
    read.workers = cores > 1 ? cores : 0;
    read.delimiter = delimiter;
    read.phone_column = opts.phone_column;
    read.name_column = opts.name_column;
    read.rejects = rejects;
    pkg::progress::Line progress(*opts.io);
    std::error_code size_error;
    // The error_code form does not throw; when the size is unknown, the progress starts with -1.
    const auto size = std::filesystem::file_size(path, size_error);
    progress.Start(size_error ? -1 : static_cast<std::int64_t>(size));
    read.progress = [&](std::size_t bytes) { progress.Add(bytes); };
    auto parsed = ReadContactsFile(path, format, read);
    // Done runs before the result is checked, so the progress line is ended even when parsing
    // fails.
    progress.Done();
    if (!parsed) return fail(parsed.error().wrap(fmt::format("parse {}", path)));
    return parsed;
}

Status importRun(const Context& ctx, const ImportOptions& opts) {
    // Every flag check runs before the rejects file is created or the input is read, so a bad flag
    // touches no file.
    auto database_id = QUON_TRY(cmdutil::ParseID(opts.database_id, cmdutil::kDatabaseID));
    if (opts.batch_size < 1)
        return fail("--batch-size must be at least 1, got {}", opts.batch_size);
    if (opts.skip < 0) return fail("--skip must be 0 or more, got {}", opts.skip);
    const char delimiter = QUON_TRY(parseDelimiter(opts.delimiter));
    // Giving both flags is allowed only when they name the same file.
    if (!opts.file.empty() && !opts.from.empty() && opts.file != opts.from)
        return fail("--file and --from disagree: {} vs {}", cli::quote(opts.file),
                    cli::quote(opts.from));
    const std::string path = !opts.from.empty() ? opts.from : opts.file;
    if (path.empty()) return fail("--from FILE is required (or legacy --file)");
    const std::string format = !opts.format.empty() ? opts.format : DetectFormat(path);

    auto& io = *opts.io;
    std::unique_ptr<RejectsFile> rejects;
    if (!opts.rejects.empty()) rejects = QUON_TRY(RejectsFile::Create(opts.rejects));
    auto parsed = QUON_TRY(readFile(opts, path, format, delimiter, rejects.get()));
    // Commit is reached only after a successful read; on a read failure QUON_TRY returns first.
    if (rejects) QUON_TRY(rejects->Commit());

    const std::size_t kept = parsed.kept.size();
    const std::size_t skipped = parsed.skipped.total();
    std::string written;
    if (rejects) written = fmt::format(", {} written to {}", rejects->count(), rejects->path());
    *io.err_out << fmt::format("Parsed {} valid contacts ({} skipped: invalid phone{})\n", kept,
                               skipped, written);
    io.err_out->flush();
    const auto skip = static_cast<std::size_t>(opts.skip);
    // skip == kept passes here, so a dry run can report 0 batches, but a real run then stops at
    // "nothing to upload".
    if (skip > kept)
        return fail("--skip {} is more than the {} valid contacts in the file", skip, kept);
    const auto batch_size = static_cast<std::size_t>(opts.batch_size);
    if (opts.dry_run) {
        if (opts.json) *io.out << dryRunSummary(parsed, batch_size, skip) << '\n';
        return {};
    }
    if (kept == skip) return fail("nothing to upload");

    // The client is made only after parsing, so a dry run or a parse error never needs one.
    auto client = QUON_TRY(opts.client());
    std::size_t stored = 0;
    auto uploaded =
        Upload(ctx, *client, parsed.kept, {database_id, batch_size, skip}, *io.err_out, stored);
    if (!uploaded) {
        *io.err_out << fmt::format(
            "{} of {} contacts are stored; the batch that failed may or may not be.\n"
            "To continue after the stored ones, run:\n  {}\n",
            stored, kept, resumeCommand(opts, database_id, path, stored));
        return uploaded;
    }
    // "skipped" here counts the rejected records, not the contacts passed over by --skip; "total"
    // counts every record read.
    const std::size_t imported = kept - skip;
    if (opts.json) {
        *io.out << fmt::format(R"({{"imported":{},"skipped":{},"total":{}}})", imported, skipped,
                               kept + skipped)
                << '\n';
    } else {
        *io.out << cmdutil::CheckMark(io)
                << fmt::format(" Imported {} contacts ({} skipped)\n", imported, skipped);
    }
    return {};
}

} // namespace

std::unique_ptr<cli::Command> NewCmdImport(pkg::factory::Factory& f) {
    auto cmd = std::make_unique<cli::Command>(
        "import <db_id>", "Bulk-import contacts into a database from CSV/JSON/JSONL");
    cmd->args = cli::ArgRule::exact(1);
    // A shared_ptr because the flags hold pointers into these options and the run lambda keeps
    // them alive after this function returns.
    auto opts = std::make_shared<ImportOptions>();
    opts->io = f.IOStreams;
    opts->client = cmdutil::ClientFrom(f);
    auto& fl = cmd->flags();
    fl.string("file", 0, "", "alias for --from (legacy)", &opts->file);
    fl.string("from", 0, "", "path to CSV/JSON/JSONL file (required)", &opts->from);
    fl.string("format", 0, "", "csv|json|jsonl (default: detect by extension)", &opts->format);
    fl.integer("batch-size", 0, kDefaultBatchSize, "contacts per POST request", &opts->batch_size);
    fl.boolean("dry-run", 0, false, "parse and validate only; don't upload", &opts->dry_run);
    cmdutil::RawJSONFlag(*cmd, &opts->json, "emit summary as JSON");
    fl.string("delimiter", 0, "",
              "CSV field separator: \",\", \";\", \"|\" or tab (default: detect from the header)",
              &opts->delimiter);
    fl.string("phone-column", 0, "",
              "CSV column holding the phone, by its header (default: phone, phone_number, "
              "mobile or msisdn)",
              &opts->phone_column);
    fl.string("name-column", 0, "",
              "CSV column holding the name, by its header (default: name, full_name or "
              "customer_name)",
              &opts->name_column);
    fl.string("rejects", 0, "", "write the skipped records to FILE as CSV, with line and reason",
              &opts->rejects);
    fl.integer("skip", 0, 0,
               "skip the first N valid contacts (stored by an earlier run that failed)",
               &opts->skip);
    cmd->run = [opts](const Context& ctx, cli::Command&, const cli::Args& args) -> Status {
        // ArgRule::exact(1) guarantees that args[0] exists.
        opts->database_id = args[0];
        return importRun(ctx, *opts);
    };
    return cmd;
}

} // namespace quon::cmd::contacts
