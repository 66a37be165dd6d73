/*
 * Turns the export answer into CSV without building the whole document. The answer is an object
 * with success, error, total and a data list of contacts. Two SAX passes run over the same text.
 * The first checks member types, reads success and error, counts the contacts and collects member
 * names. The second builds one contact at a time and writes it as a row. Columns are the fixed
 * ones followed by the other names in sorted order. Rows collect in a buffer that is handed to the
 * write callback in chunks of about 64 KiB, and in spreadsheet-safe mode formula-like header names
 * and cells get a leading quote.
 */
#include "cmd/contacts/export_csv.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/csv.hpp"
#include "cmd/contacts/contactsutil.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::contacts {

// Appends nothing for null and strings unchanged. Booleans become true or false, numbers use plain
// decimal, and arrays and objects become compact JSON, which is the only branch whose failure is
// returned.
Status AppendCellText(std::string& out, const nlohmann::ordered_json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) {
        out += value.get_ref<const std::string&>();
    } else if (value.is_boolean()) {
        out += value.get<bool>() ? "true" : "false";
    } else if (value.is_number()) {
        // PlainNumber takes a plain json, so the value is converted first. For example, a float
        // 1e20 comes out as 100000000000000000000.
        out += PlainNumber(nlohmann::json(value));
    } else {
        pkg::jsonio::Writer w(out, pkg::jsonio::Layout::compact);
        w.value(value);
        return w.status();
    }
    return {};
}

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
// Contacts are built keeping their members' order, for the JSON cells.
using DomBuilder = nlohmann::detail::json_sax_dom_parser<ordered_json>;

// Names a value's kind for error messages. Numbers carry their text, for example "number 1.5".
std::string kindOf(const json& v) {
    if (v.is_number()) return "number " + v.dump();
    if (v.is_string()) return "string";
    if (v.is_boolean()) return "boolean";
    if (v.is_array()) return "array";
    if (v.is_object()) return "object";
    return "null";
}

// Reads the answer's events without building it: checks the members the
// export uses and finds the contacts of its (last) `data` list. In the
// second pass each contact is built on its own and handed to `on_contact`.
class AnswerReader : public nlohmann::json_sax<json> {
  public:
    using ContactFn = std::function<bool(const ordered_json& contact)>;

    // A first pass: columns and counts only.
    AnswerReader() = default;
    // A second pass over the `data` list number `run` (from 1).
    AnswerReader(std::size_t run, ContactFn on_contact)
        : rows_run_(run), on_contact_(std::move(on_contact)) {}

    // Set only by a boolean `success` at the top level; it stays false when that member is missing
    // or null.
    bool success = false;
    std::string error;
    // Names of the members of the contacts in the last data list, gathered on the first pass only.
    // The set keeps them sorted and unique.
    std::set<std::string> columns;
    // Counts top-level `data` members. The second pass is given this count so that it writes rows
    // only for the last one.
    std::size_t data_runs = 0;
    std::size_t contacts = 0; // in the last `data`
    // Set by a type mismatch or a parse error. The handler that sets it returns false, which stops
    // the parser.
    std::optional<Error> failure;

    bool null() override { return scalar(json()); }
    bool boolean(bool v) override { return scalar(json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
    // While a contact is being built, floats go straight to the builder with their source text, as
    // strings do below.
    bool number_float(number_float_t v, const string_t& s) override {
        if (building()) return builder_->number_float(v, s);
        return scalar(json(v));
    }
    bool string(string_t& v) override {
        if (building()) return builder_->string(v);
        return scalar(json(v));
    }
    // A JSON text cannot contain binary values; refusing one stops the parse.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t n) override { return open(true, n); }
    bool start_array(std::size_t n) override { return open(false, n); }
    bool end_object() override { return close(true); }
    bool end_array() override { return close(false); }
    bool key(string_t& k) override {
        if (building()) return builder_->key(k);
        // key_ records the latest top-level key, which check and open read for the value that
        // follows it.
        if (frame() == Frame::top) key_ = k;
        if (frame() == Frame::contact && !rows_run_) columns.insert(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        std::string_view what = e.what();
        // Drops a leading bracketed tag up to "] ", keeping only the message the library put after
        // it.
        if (auto close = what.find("] "); what.starts_with('[') && close != what.npos)
            what.remove_prefix(close + 2);
        failure = Error(fmt::format("invalid JSON: {}", what));
        return false;
    }

  private:
    // root is outside any container, top is the answer object, data is the `data` list, and
    // contact is one entry of it. skip is any other container, whose contents go unchecked.
    enum class Frame { root, top, data, contact, skip };

    Frame frame() const { return frames_.empty() ? Frame::root : frames_.back(); }
    bool building() const { return builder_.has_value(); }
    // data_runs counts up again during the second pass, so this holds only while inside the last
    // data list, and never on the first pass.
    bool rowsOfThisRun() const { return rows_run_ != 0 && data_runs == rows_run_; }

    bool mismatch(const json& v, std::string_view type, std::string_view path) {
        if (path.empty())
            failure = Error(fmt::format("json: cannot decode {} into {}", kindOf(v), type));
        else
            failure = Error(
                fmt::format("json: cannot decode {} into {} field \"{}\"", kindOf(v), type, path));
        return false;
    }

    // Checks a value where it stands; `v` is the value itself for scalars
    // and an empty object or array for a container that opens.
    bool check(const json& v) {
        // The frame is the container the value sits in. For example, `"total": 1.5` fails with
        // `cannot decode number 1.5 into integer field "total"`.
        switch (frame()) {
        case Frame::root:
            return v.is_object() || v.is_null() || mismatch(v, "object", "");
        case Frame::top:
            if (key_ == "data") {
                if (!v.is_array() && !v.is_null()) return mismatch(v, "list", "data");
                // Each `data` member resets the contact count, and on the first pass the columns
                // too, so only the last list counts. A null data counts as a run with no contacts.
                ++data_runs;
                contacts = 0;
                if (!rows_run_) columns.clear();
                return true;
            }
            if (key_ == "success")
                return v.is_boolean() || v.is_null() || mismatch(v, "boolean", "success");
            if (key_ == "error")
                return v.is_string() || v.is_null() || mismatch(v, "text", "error");
            if (key_ == "total")
                return v.is_number_integer() || v.is_null() || mismatch(v, "integer", "total");
            // Other top-level members are accepted unchecked.
            return true;
        case Frame::data:
            // Entries must be objects or null; the error names the entry's index, for example
            // data[2] for the third.
            if (!v.is_object() && !v.is_null())
                return mismatch(v, "object", fmt::format("data[{}]", contacts));
            ++contacts;
            return true;
        default:
            return true;
        }
    }

    bool scalar(const json& v) {
        if (building()) return forward(v);
        if (!check(v)) return false;
        // The value has passed check, so only a boolean success or a string error is taken; a null
        // leaves the earlier value.
        if (frame() == Frame::top && key_ == "success" && v.is_boolean()) success = v.get<bool>();
        if (frame() == Frame::top && key_ == "error" && v.is_string()) error = v.get<std::string>();
        // A null contact has no members: a row of empty cells.
        if (frame() == Frame::data && rowsOfThisRun() && !on_contact_(ordered_json::object()))
            return false;
        return true;
    }

    // Only null, boolean and integer values arrive here, because floats and strings are forwarded
    // by their own handlers. The default therefore covers unsigned.
    bool forward(const json& v) {
        switch (v.type()) {
        case json::value_t::null:
            return builder_->null();
        case json::value_t::boolean:
            return builder_->boolean(v.get<bool>());
        case json::value_t::number_integer:
            return builder_->number_integer(v.get<std::int64_t>());
        default:
            return builder_->number_unsigned(v.get<std::uint64_t>());
        }
    }

    bool open(bool object, std::size_t n) {
        if (building()) {
            // Containers nested inside a contact being built go to the builder. A skip frame is
            // pushed so that close pops in step.
            frames_.push_back(Frame::skip);
            return object ? builder_->start_object(n) : builder_->start_array(n);
        }
        // A container is checked as an empty one of its kind. For example, an object where `data`
        // stands fails as not a list.
        if (!check(object ? json::object() : json::array())) return false;
        Frame next = Frame::skip;
        if (frame() == Frame::root) next = Frame::top;
        if (frame() == Frame::top && key_ == "data") next = Frame::data;
        if (frame() == Frame::data) next = Frame::contact;
        frames_.push_back(next);
        if (next == Frame::contact && rowsOfThisRun()) {
            contact_ = ordered_json();
            // The builder writes into contact_ with exceptions turned off, so its errors come back
            // as false.
            builder_.emplace(contact_, false);
            return builder_->start_object(n);
        }
        return true;
    }

    // Pops the frame first. On the building pass it closes in the builder, and when a contact's
    // own object closes it drops the builder and hands over the finished contact. A false from
    // on_contact_ stops the parse.
    bool close(bool object) {
        const Frame closing = frame();
        frames_.pop_back();
        if (!building()) return true;
        if (!(object ? builder_->end_object() : builder_->end_array())) return false;
        if (closing != Frame::contact) return true;
        builder_.reset();
        return on_contact_(contact_);
    }

    std::vector<Frame> frames_;
    std::string key_;
    std::size_t rows_run_ = 0;
    ContactFn on_contact_;
    ordered_json contact_;
    std::optional<DomBuilder> builder_;
};

// The buffer size at which rows are handed to write.
constexpr std::size_t kFlushAt = 64 * 1024;

// What a spreadsheet may read as the start of a formula.
bool formulaLike(std::string_view cell) {
    // For example, "=SUM(A1)" and "-5" qualify, but "a=b" does not.
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos;
}

bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Runs one pass over the answer; an empty answer reads as an empty object.
Status readAnswer(std::string_view answer, AnswerReader& reader) {
    // An empty or all-white answer leaves success false, so WriteExportCSV then fails with "export
    // failed".
    if (blank(answer)) return {};
    // Nesting depth is checked on the raw text before the parser recurses into it.
    if (!pkg::jsonio::nesting_within(answer, pkg::jsonio::kMaxParseDepth))
        return fail("apiclient: decode response: invalid JSON: nesting deeper than {} levels",
                    pkg::jsonio::kMaxParseDepth);
    // What follows the first value is ignored, as the client's decoder does.
    json::sax_parse(answer.begin(), answer.end(), &reader, json::input_format_t::json, false);
    // When the parse is stopped by on_contact_, failure stays empty and readAnswer succeeds, so
    // the caller keeps that error itself.
    if (reader.failure) return fail(reader.failure->wrap("apiclient: decode response"));
    return {};
}

} // namespace

Result<std::size_t> WriteExportCSV(std::string_view answer, const WriteFn& write, Cells mode) {
    AnswerReader scan;
    QUON_TRY(readAnswer(answer, scan));
    // Anything but success true fails, including a missing success; the server's error text is
    // added when present.
    if (!scan.success) {
        if (scan.error.empty()) return fail("export failed");
        return fail("export failed: {}", scan.error);
    }

    std::vector<std::string> columns(kFixedColumns.begin(), kFixedColumns.end());
    for (const auto& c : scan.columns)
        if (std::ranges::find(kFixedColumns, c) == kFixedColumns.end()) columns.push_back(c);
    // columns starts with every fixed column, so the subtraction cannot wrap. Too many names fail
    // before any output is written.
    if (const auto extra = columns.size() - kFixedColumns.size(); extra > kMaxExtraColumns)
        return fail("export has {} member names beyond the fixed columns; at most {} can be "
                    "written as columns",
                    extra, kMaxExtraColumns);

    // Member names come from the server as much as values do.
    auto header = columns;
    // Only the header copy is quoted; columns keeps the raw names that contacts are matched
    // against.
    if (mode == Cells::spreadsheet_safe)
        for (auto& name : header)
            if (formulaLike(name)) name.insert(0, "'");
    // The header starts the buffer and goes out with the first flush.
    std::string out = csv::join_record(header) + "\n";
    std::string cell;
    Status written;
    // Writes the buffer once it holds at least at_least bytes, as long as nothing has failed.
    // After a failed write, later calls neither write nor clear, and they return false.
    auto flush = [&](std::size_t at_least) {
        if (written && out.size() >= at_least) {
            written = write(out);
            out.clear();
        }
        return written.has_value();
    };
    // The keys view strings inside columns, which is not changed afterwards, so the views stay
    // valid.
    std::unordered_map<std::string_view, std::size_t> column_of;
    for (std::size_t i = 0; i < columns.size(); ++i)
        column_of.emplace(columns[i], i);
    std::vector<const ordered_json*> cells(columns.size());
    AnswerReader rows(scan.data_runs, [&](const ordered_json& contact) {
        // cells[i] points to the contact's member for column i, or is null; it is reset for each
        // contact.
        std::ranges::fill(cells, nullptr);
        for (auto it = contact.begin(); it != contact.end(); ++it)
            if (auto c = column_of.find(it.key()); c != column_of.end()) cells[c->second] = &*it;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) out.push_back(',');
            // A member the contact lacks gives an empty cell between the commas.
            if (cells[i] == nullptr) continue;
            cell.clear();
            // A failure here is kept in written, and returning false stops the parse.
            if (auto st = AppendCellText(cell, *cells[i]); !st) {
                written = st;
                return false;
            }
            // Values are quoted after conversion to text, so the number -5 is written as '-5.
            if (mode == Cells::spreadsheet_safe && formulaLike(cell)) cell.insert(0, "'");
            csv::append_field(out, cell);
        }
        out.push_back('\n');
        // Returning flush's result stops the parse after a failed write.
        return flush(kFlushAt);
    });
    auto read = readAnswer(answer, rows);
    // written is checked before read, so a write or cell error is reported even though the stop it
    // caused left read successful.
    if (!written) return std::unexpected(written.error());
    QUON_TRY(std::move(read));
    // Writes whatever is left, which may be the header alone when there are no rows.
    if (!flush(1)) return std::unexpected(written.error());
    // Counts the entries of the last data list from the first pass, null entries included.
    return scan.contacts;
}

} // namespace quon::cmd::contacts
