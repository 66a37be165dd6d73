#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// Reading contacts from CSV, JSON and JSON Lines files for `contacts import`.
namespace quon::cmd::contacts {

// Column and member names that hold the phone and the name, compared with
// the lower-cased name (for CSV headers also with blanks, "-" and "."
// read as "_"); the earlier one is preferred.
inline constexpr std::array<std::string_view, 4> kPhoneCandidates = {"phone", "phone_number",
                                                                     "mobile", "msisdn"};
inline constexpr std::array<std::string_view, 3> kNameCandidates = {"name", "full_name",
                                                                    "customer_name"};

// Contacts as the compact JSON objects that are uploaded ({"attributes":
// {...},"name":...,"phone":...}, keys sorted), back to back in file order.
// A million of them take about as much memory as their text.
class ContactList {
  public:
    void append(std::string_view json_object);
    std::size_t size() const { return ends_.size(); }
    std::string_view at(std::size_t i) const;
    // The contacts [from, to) as one JSON array.
    std::string array(std::size_t from, std::size_t to) const;

  private:
    std::string texts_;
    std::vector<std::size_t> ends_;
};

// Why a record was not kept.
enum class SkipReason { invalid_phone, no_phone, row_too_short };
// "invalid phone", "no phone", "row too short".
std::string_view ReasonText(SkipReason reason);

struct SkipCounts {
    std::size_t invalid_phone = 0;
    std::size_t no_phone = 0;
    std::size_t row_too_short = 0;

    void add(SkipReason reason);
    std::size_t total() const { return invalid_phone + no_phone + row_too_short; }
};

struct ParsedContacts {
    ContactList kept;
    SkipCounts skipped;
};

// Where the records that are skipped go, in file order (--rejects).
class RejectSink {
  public:
    virtual ~RejectSink() = default;
    // A CSV file's header row, before its first rejected row.
    virtual Status Header(std::span<const std::string_view> cells) = 0;
    // A CSV row, with the line it began on.
    virtual Status Row(std::size_t line, SkipReason reason,
                       std::span<const std::string_view> cells) = 0;
    // A JSON element (numbered from 1) or JSON Lines line, as JSON text.
    virtual Status Record(std::size_t line, SkipReason reason, std::string_view json) = 0;
};

struct ReadOptions {
    // Whether a trimmed phone text is a valid international number.
    std::function<bool(std::string_view)> valid_phone;
    // Worker processes that check phones once a file turns out to hold more
    // than one batch of records (0: this process checks them). They are
    // forked after the first batch is checked here, so they share what that
    // check loaded. File order is kept either way.
    unsigned workers = 0;
    // Told the size of each piece read.
    std::function<void(std::size_t bytes)> progress;
    // CSV: the field separator; 0 detects it from the header line.
    char delimiter = 0;
    // CSV: the phone and name columns by their header cell as written
    // (surrounding blanks aside); empty chooses by the candidates.
    std::string phone_column;
    std::string name_column;
    // Told about every skipped record when set.
    RejectSink* rejects = nullptr;
};

// "json" for a last path element ending in .json, "jsonl" for .jsonl and
// .ndjson (any case), "csv" for anything else.
std::string DetectFormat(std::string_view path);

// The separator of a CSV file from its header line: the one of comma,
// semicolon, tab and "|" found most often outside quotes (in that order of
// preference on a tie); a comma when there is none.
char DetectDelimiter(std::string_view header_line);

// A CSV header cell as candidates are matched: trimmed, lower-cased, with
// blanks, "-" and "." as "_" ("Phone Number" -> "phone_number").
std::string NormaliseHeader(std::string_view cell);

// The first row names the columns. The phone column is the left-most one
// whose name is a phone candidate (or --phone-column), the name column
// likewise; rows too short to reach the phone column or with a phone that
// is not valid are skipped; all other non-empty cells become attributes
// under their column's name. An `attributes` column holding a JSON object
// gives its members. Text starts as UTF-8, with or without a byte-order
// mark, or as UTF-16 with its mark.
Result<ParsedContacts> ReadCSV(std::istream& in, const ReadOptions& options);

// One JSON array of objects.
Result<ParsedContacts> ReadJSON(std::istream& in, const ReadOptions& options);

// One JSON object per line (at most 4 MiB); blank lines are skipped.
Result<ParsedContacts> ReadJSONL(std::istream& in, const ReadOptions& options);

// Opens `path` and reads it in `format` ("csv", "json" or "jsonl").
Result<ParsedContacts> ReadContactsFile(const std::string& path, std::string_view format,
                                        const ReadOptions& options);

namespace detail {

// The UTF-8 text of a stream (see ReadCSV) in pieces, with progress.
Status ReadText(std::istream& in, const ReadOptions& options,
                const std::function<Status(std::string_view)>& piece_fn);

} // namespace detail

} // namespace quon::cmd::contacts
