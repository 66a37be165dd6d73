#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// Comma-separated values with double-quote quoting: a field that starts
// with '"' runs to the next lone '"' (a doubled "" inside stands for one) and
// may hold commas and line breaks; a '"' anywhere in an unquoted field is an
// error, and so is text after a closing quote.
namespace quon::csv {

enum class Dialect {
    // A file: records end at line breaks (LF, CRLF or a lone CR) and blank
    // lines are skipped; blanks and tabs around an unquoted field are
    // dropped, so `a, "b,c"` holds a and b,c. Rows may differ in length.
    file,
    // One record in one text, such as a flag value: line breaks and white
    // space are data.
    single_record,
};

// Receives each complete record; the views are valid during the call only.
// An error stops the reader and comes back from feed() or finish().
using RecordFn = std::function<Status(std::span<const std::string_view> fields)>;

// A streaming reader: feed the text in pieces of any size, then finish().
// Errors name where they happened ("line 3, column 7: bare \" in unquoted
// field"; columns count bytes from 1). Fields are separated by `delimiter`:
// a comma unless told otherwise (a semicolon, a tab or "|"; never a quote,
// a blank or a line break).
class Reader {
  public:
    explicit Reader(Dialect dialect, char delimiter = ',');
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Status feed(std::string_view bytes, const RecordFn& on_record);
    // Ends the last record; a quoted field still open is an error.
    Status finish(const RecordFn& on_record);

    // During a RecordFn call: the line (from 1) on which that record began.
    std::size_t record_line() const;

    // Fails on a field longer than `field` bytes or a record longer than
    // `record` bytes ("line 3: a field longer than 1 MiB", the line where
    // the record began), before much more than that is held; 0 is no limit.
    void set_limits(std::size_t field, std::size_t record);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The fields of one record (Dialect::single_record). An empty text has no
// fields; "a," has two.
Result<std::vector<std::string>> split_record(std::string_view text);

// Appends one field, quoted when it holds a comma, a quote, CR or LF, starts
// with white space, or is exactly \. (which some loaders read as the end of
// the data); quotes inside are doubled.
void append_field(std::string& out, std::string_view field);

// The fields joined by commas, each through append_field.
std::string join_record(const std::vector<std::string>& fields);

} // namespace quon::csv
