#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// Reading contacts from CSV, JSON and JSON Lines files for `contacts import`.
namespace quon::cmd::contacts {

// Column and member names that hold the phone and the name, compared with
// the lower-cased name; the earlier one is preferred.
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

struct ParsedContacts {
    ContactList kept;
    std::size_t skipped = 0; // records whose phone was missing or not valid
};

struct ReadOptions {
    // Whether a trimmed phone text is a valid international number; it may
    // be called from several threads at once.
    std::function<bool(std::string_view)> valid_phone;
    // Threads that check phones while the file is read (0: the reading
    // thread checks them itself). File order is kept either way.
    unsigned threads = 0;
    // Told the size of each piece read.
    std::function<void(std::size_t bytes)> progress;
};

// "json" for a last path element ending in .json, "jsonl" for .jsonl and
// .ndjson (any case), "csv" for anything else.
std::string DetectFormat(std::string_view path);

// The first row names the columns. The phone column is the left-most one
// named like a phone candidate, the name column likewise; rows too short to
// reach the phone column or with a phone that is not valid are skipped; all
// other non-empty cells become attributes under their column's name.
Result<ParsedContacts> ReadCSV(std::istream& in, const ReadOptions& options);

// One JSON array of objects.
Result<ParsedContacts> ReadJSON(std::istream& in, const ReadOptions& options);

// One JSON object per line (at most 4 MiB); blank lines are skipped.
Result<ParsedContacts> ReadJSONL(std::istream& in, const ReadOptions& options);

// Opens `path` and reads it in `format` ("csv", "json" or "jsonl").
Result<ParsedContacts> ReadContactsFile(const std::string& path, std::string_view format,
                                        const ReadOptions& options);

namespace detail {

// What a thread makes of one piece of a file: the contacts it kept, in
// order, and how many records it skipped.
struct ContactChunk {
    std::string texts;
    std::vector<std::size_t> ends;
    std::size_t skipped = 0;
    Status status;
};

void AppendChunk(ParsedContacts& into, const ContactChunk& chunk);

// The bytes of a stream in pieces of up to `piece` bytes, with progress.
Status ReadPieces(std::istream& in, const ReadOptions& options,
                  const std::function<Status(std::string_view)>& piece_fn);

} // namespace detail

} // namespace quon::cmd::contacts
