/*
 * Provides the shared parts of contact import: a compact store for kept contacts, guesses at file
 * format and CSV separator, header normalising, skip-reason bookkeeping and a stream reader that
 * feeds decoded text onward in pieces. ReadContactsFile opens the path, turns a directory into an
 * error and sends the stream to ReadCSV, ReadJSON or ReadJSONL by format. Contacts are appended to
 * ContactList one at a time. Upload later cuts them into JSON arrays with array().
 */
#include "cmd/contacts/import_readers.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <istream>

#include "base/files.hpp"
#include "base/space.hpp"
#include "cli/quote.hpp"
#include "pkg/text/lower.hpp"
#include "pkg/text/utf8_input.hpp"

namespace quon::cmd::contacts {

// ends_[i] is the offset just past contact i in texts_, so each contact costs its text plus one
// stored offset.
void ContactList::append(std::string_view json_object) {
    texts_ += json_object;
    ends_.push_back(texts_.size());
}

std::string_view ContactList::at(std::size_t i) const {
    // Contact 0 starts at offset 0. With ends_ {10, 25}, at(1) is the 15 bytes that start at
    // offset 10. i must be below size().
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(texts_).substr(start, ends_[i] - start);
}

std::string ContactList::array(std::size_t from, std::size_t to) const {
    const std::size_t start = from == 0 ? 0 : ends_[from - 1];
    std::string out;
    // Reserves the contacts' bytes, room for the commas between them and the two brackets. to must
    // be at least 1 and from <= to <= size(), because ends_[to - 1] is read directly.
    out.reserve(ends_[to - 1] - start + (to - from) + 2);
    out.push_back('[');
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out.push_back(',');
        out += at(i);
    }
    out.push_back(']');
    return out;
}

// Only the last path element is looked at, so a dot in a directory name is ignored. "data.JSON"
// gives "json", and "contacts" with no dot gives "csv".
std::string DetectFormat(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string_view::npos) return "csv";
    std::string ext(base.substr(dot));
    // Lower-cases ASCII letters by hand, so the result does not depend on the locale.
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".json") return "json";
    if (ext == ".jsonl" || ext == ".ndjson") return "jsonl";
    return "csv";
}

std::string_view ReasonText(SkipReason reason) {
    switch (reason) {
    case SkipReason::invalid_phone:
        return "invalid phone";
    case SkipReason::no_phone:
        return "no phone";
    case SkipReason::row_too_short:
        // Breaking out here lets the final return serve this case and any value outside the enum.
        break;
    }
    return "row too short";
}

void SkipCounts::add(SkipReason reason) {
    switch (reason) {
    case SkipReason::invalid_phone:
        ++invalid_phone;
        break;
    case SkipReason::no_phone:
        ++no_phone;
        break;
    case SkipReason::row_too_short:
        ++row_too_short;
        break;
    }
}

char DetectDelimiter(std::string_view header_line) {
    constexpr std::string_view kCandidates = ",;\t|";
    std::array<std::size_t, kCandidates.size()> counts{};
    bool quoted = false;
    for (char c : header_line) {
        // A quote flips the quoted state, so separators inside a quoted header cell are not
        // counted. A doubled quote flips it twice and leaves it unchanged. For the header
        // "a,b";c;d the comma count is 0 and the semicolon count is 2, so ';' wins.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (auto i = kCandidates.find(c); i != std::string_view::npos) ++counts[i];
    }
    std::size_t best = 0;
    // Strict > keeps the earlier candidate on a tie. All-zero counts leave best at 0, the comma.
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[best]) best = i;
    return kCandidates[best];
}

std::string NormaliseHeader(std::string_view cell) {
    // "  Phone-No. " is trimmed to "Phone-No.", lower-cased to "phone-no." and becomes
    // "phone_no_".
    std::string name = pkg::text::ToLower(trim_space(cell));
    for (auto& c : name)
        if (c == ' ' || c == '-' || c == '.') c = '_';
    return name;
}

namespace detail {

Status ReadText(std::istream& in, const ReadOptions& options,
                const std::function<Status(std::string_view)>& piece_fn) {
    constexpr std::size_t kPiece = 1 << 20;
    std::string buf(kPiece, '\0');
    pkg::text::Utf8Input text;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // A short last read sets failbit, which ends the loop at the next check. gcount still
        // gives the bytes that did arrive, and they are fed before the loop ends.
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        QUON_TRY(text.feed(std::string_view(buf).substr(0, n), piece_fn));
        // Progress counts raw bytes read, before decoding.
        if (options.progress) options.progress(n);
    }
    // Only badbit is an error. eofbit and failbit from the final short read are the normal end.
    if (in.bad()) return fail("read error");
    // finish runs once, after the last piece, so the decoder gets its end-of-input call.
    return text.finish(piece_fn);
}

} // namespace detail

Result<ParsedContacts> ReadContactsFile(const std::string& path, std::string_view format,
                                        const ReadOptions& options) {

    std::ifstream in(path, std::ios::binary);
    // errno is read right after the failed open, so the message gives that failure's cause.
    if (!in) return fail("open {}: {}", path, errno_text(errno));
    struct stat st {};
    // A directory can open as a stream, so stat is used to report it as EISDIR. A stat that fails
    // is ignored here.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail("read {}: {}", path, errno_text(EISDIR));
    if (format == "csv") return ReadCSV(in, options);
    // Any format other than the three is refused, with its name quoted.
    if (format != "json" && format != "jsonl") return fail("unknown format {}", cli::quote(format));
    // Columns are chosen by a CSV header; JSON members have no order to go by.
    if (!options.phone_column.empty() || !options.name_column.empty())
        return fail("--phone-column and --name-column apply to CSV files only");
    return format == "json" ? ReadJSON(in, options) : ReadJSONL(in, options);
}

} // namespace quon::cmd::contacts
