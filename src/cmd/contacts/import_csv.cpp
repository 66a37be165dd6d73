#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/csv.hpp"
#include "base/space.hpp"
#include "cli/quote.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "cmd/contacts/phone_checks.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/text/lower.hpp"

namespace quon::cmd::contacts {

namespace {

// Rows of the file, packed: the bytes of all cells back to back.
struct RowChunk {
    std::string bytes;
    std::vector<std::size_t> cell_ends;
    std::vector<std::size_t> row_ends; // in cells
    std::vector<std::size_t> lines;    // where each row began

    std::size_t rows() const { return row_ends.size(); }
    void add(std::span<const std::string_view> row, std::size_t line) {
        for (auto cell : row) {
            bytes += cell;
            cell_ends.push_back(bytes.size());
        }
        row_ends.push_back(cell_ends.size());
        lines.push_back(line);
    }
    // Calls fn(row, line) for each row in order.
    template <class Fn> void each(Fn&& fn) const {
        std::vector<std::string_view> row;
        std::size_t cell = 0, start = 0;
        for (std::size_t r = 0; r < rows(); ++r) {
            row.clear();
            for (; cell < row_ends[r]; ++cell) {
                row.push_back(std::string_view(bytes).substr(start, cell_ends[cell] - start));
                start = cell_ends[cell];
            }
            fn(std::span<const std::string_view>(row), lines[r]);
        }
    }
};

// The columns that an export writes for what the backend keeps of its own:
// read back from a file with an `attributes` column (an export), they are
// not the user's attributes.
constexpr std::array<std::string_view, 12> kBackendColumns = {
    "id",       "database_id", "is_valid",   "country_code", "operator",     "timezone",
    "valor_id", "profile_id",  "created_at", "updated_at",   "last_call_at", "last_status"};

// Where the parts of a contact are found, from the header row.
struct Columns {
    std::size_t phone = 0;
    std::optional<std::size_t> name;
    // Attribute names in ascending order, each with the columns that carry
    // it; the last of those that holds a value wins.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> attributes;
    // The `attributes` column, whose JSON objects give attributes of their own.
    std::optional<std::size_t> json_attributes;
};

// "a, b and c" (or "or").
std::string plainList(const std::vector<std::string>& words, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? fmt::format(" {} ", last) : ", ";
        out += words[i];
    }
    return out;
}

class HeaderReader {
  public:
    HeaderReader(std::span<const std::string_view> cells, const ReadOptions& options) {
        for (auto cell : cells) {
            written_.emplace_back(trim_space(cell));
            normalised_.push_back(NormaliseHeader(cell));
        }
        auto phone = pick(options.phone_column, "--phone-column", kPhoneCandidates);
        if (!phone) {
            error_ = phone.error();
            return;
        }
        if (!*phone) {
            std::vector<std::string> tried(kPhoneCandidates.begin(), kPhoneCandidates.end());
            error_ =
                Error(fmt::format("csv has no phone column (tried {})", plainList(tried, "or")));
            return;
        }
        auto name = pick(options.name_column, "--name-column", kNameCandidates, **phone);
        if (!name) {
            error_ = name.error();
            return;
        }
        columns_.emplace();
        columns_->phone = **phone;
        columns_->name = *name;
        attributes(cells);
    }

    // The columns, or why there are none (reported once the whole file is
    // read, so that a syntax error further down comes first).
    Result<Columns> columns() const {
        if (!columns_) return fail(*error_);
        return *columns_;
    }

  private:
    // The column named `flag_value` as written, else the left-most one whose
    // normalised name is a candidate (other than `taken`).
    template <std::size_t N>
    Result<std::optional<std::size_t>> pick(const std::string& flag_value, std::string_view flag,
                                            const std::array<std::string_view, N>& candidates,
                                            std::optional<std::size_t> taken = {}) const {
        if (!flag_value.empty()) {
            const auto wanted = trim_space(flag_value);
            for (std::size_t i = 0; i < written_.size(); ++i)
                if (written_[i] == wanted) return i;
            std::vector<std::string> quoted;
            for (const auto& w : written_)
                quoted.push_back(cli::quote(w));
            return fail("{} {} is not a column of this file; its header has {}", flag,
                        cli::quote(flag_value), plainList(quoted, "and"));
        }
        for (std::size_t i = 0; i < normalised_.size(); ++i)
            if (i != taken && std::ranges::find(candidates, normalised_[i]) != candidates.end())
                return i;
        return std::nullopt;
    }

    void attributes(std::span<const std::string_view> cells) {
        auto& cols = *columns_;
        std::map<std::string, std::vector<std::size_t>> by_name;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i != cols.phone && i != cols.name)
                by_name[pkg::text::ToLower(trim_space(cells[i]))].push_back(i);
        }
        if (auto it = by_name.find("attributes"); it != by_name.end()) {
            cols.json_attributes = it->second.back();
            for (auto backend : kBackendColumns)
                by_name.erase(std::string(backend));
        }
        cols.attributes.assign(by_name.begin(), by_name.end());
    }

    std::vector<std::string> written_;
    std::vector<std::string> normalised_;
    std::optional<Columns> columns_;
    std::optional<Error> error_;
};

// The members of an `attributes` cell that holds a JSON object.
std::optional<nlohmann::json> jsonAttributes(std::string_view cell) {
    if (!cell.starts_with('{')) return std::nullopt;
    auto value = pkg::jsonio::parse_json(cell);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
}

// Writes the contact of a row whose phone was found valid.
void writeContact(const Columns& cols, std::span<const std::string_view> row,
                  std::string_view phone, std::string& out) {
    std::string_view name;
    if (cols.name && row.size() > *cols.name) name = trim_space(row[*cols.name]);
    std::optional<nlohmann::json> merged;
    if (cols.json_attributes && *cols.json_attributes < row.size())
        merged = jsonAttributes(trim_space(row[*cols.json_attributes]));

    pkg::jsonio::Writer w(out, pkg::jsonio::Layout::compact);
    w.begin_object();
    bool any = false;
    for (const auto& [key, columns] : cols.attributes) {
        for (auto col = columns.rbegin(); col != columns.rend(); ++col) {
            if (*col >= row.size()) continue;
            const auto value = trim_space(row[*col]);
            if (value.empty()) continue;
            if (merged) {
                // Named columns win over the members of the JSON cell.
                if (*col != *cols.json_attributes) (*merged)[key] = std::string(value);
                break;
            }
            if (!any) {
                w.key("attributes");
                w.begin_object();
                any = true;
            }
            w.key(key);
            w.string(value);
            break;
        }
    }
    if (merged && !merged->empty()) {
        w.key("attributes");
        w.value(*merged);
    }
    if (any) w.end_object();
    if (!name.empty()) {
        w.key("name");
        w.string(name);
    }
    w.key("phone");
    w.string(phone);
    w.end_object();
}

constexpr std::size_t kRowsPerChunk = 2048;
// The header line is looked for in this much text at most.
constexpr std::size_t kMaxHeaderScan = 1 << 20;
// No cell of a contact needs more; a file that holds more is not a list of
// contacts, and reading it whole could exhaust memory.
constexpr std::size_t kMaxField = 1 << 20;
constexpr std::size_t kMaxRecord = 4 << 20;

} // namespace

Result<ParsedContacts> ReadCSV(std::istream& in, const ReadOptions& options) {
    ParsedContacts result;
    std::optional<HeaderReader> header;
    std::optional<Columns> cols;
    std::size_t data_rows = 0;
    RowChunk chunk;
    std::string contact;

    auto reject = [&](SkipReason reason, std::span<const std::string_view> row,
                      std::size_t line) -> Status {
        result.skipped.add(reason);
        if (options.rejects == nullptr) return {};
        return options.rejects->Row(line, reason, row);
    };
    PhoneChecks<RowChunk> checks(
        options,
        [&](const RowChunk& c, std::vector<std::string_view>& phones) {
            phones.clear();
            c.each([&](std::span<const std::string_view> row, std::size_t) {
                if (row.size() > cols->phone) {
                    const auto phone = trim_space(row[cols->phone]);
                    if (!phone.empty()) phones.push_back(phone);
                }
            });
        },
        [&](RowChunk& c, std::span<const char> valid) -> Status {
            std::size_t next = 0;
            Status status;
            c.each([&](std::span<const std::string_view> row, std::size_t line) {
                if (!status) return;
                if (row.size() <= cols->phone) {
                    status = reject(SkipReason::row_too_short, row, line);
                    return;
                }
                const auto phone = trim_space(row[cols->phone]);
                if (phone.empty()) {
                    status = reject(SkipReason::no_phone, row, line);
                } else if (!valid[next++]) {
                    status = reject(SkipReason::invalid_phone, row, line);
                } else {
                    contact.clear();
                    writeContact(*cols, row, phone, contact);
                    result.kept.append(contact);
                }
            });
            return status;
        });

    std::optional<csv::Reader> reader;
    const csv::RecordFn on_record = [&](std::span<const std::string_view> record) -> Status {
        if (!header) {
            header.emplace(record, options);
            if (auto c = header->columns()) {
                cols = std::move(*c);
                if (options.rejects != nullptr) QUON_TRY(options.rejects->Header(record));
            }
            return {};
        }
        ++data_rows;
        // Without a phone column the rest is only read for its syntax.
        if (!cols) return {};
        chunk.add(record, reader->record_line());
        if (chunk.rows() == kRowsPerChunk) return checks.submit(std::exchange(chunk, RowChunk{}));
        return {};
    };

    // The separator is known once the header line is: text is held until then.
    std::string head;
    bool quoted = false;
    auto start = [&](std::size_t line_end) -> Status {
        const char delimiter =
            options.delimiter != 0 ? options.delimiter : DetectDelimiter(head.substr(0, line_end));
        reader.emplace(csv::Dialect::file, delimiter);
        reader->set_limits(kMaxField, kMaxRecord);
        QUON_TRY(reader->feed(head, on_record));
        std::string().swap(head);
        return {};
    };
    QUON_TRY(detail::ReadText(in, options, [&](std::string_view piece) -> Status {
        if (reader) return reader->feed(piece, on_record);
        const std::size_t scanned = head.size();
        head += piece;
        for (std::size_t i = scanned; i < head.size(); ++i) {
            if (head[i] == '"') quoted = !quoted;
            if (!quoted && (head[i] == '\n' || head[i] == '\r')) return start(i);
        }
        if (head.size() >= kMaxHeaderScan) return start(head.size());
        return {};
    }));
    if (!reader) QUON_TRY(start(head.size()));
    QUON_TRY(reader->finish(on_record));
    if (data_rows == 0) return fail("csv has no data rows");
    if (!cols) QUON_TRY(header->columns());
    if (chunk.rows() > 0) QUON_TRY(checks.submit(std::move(chunk)));
    QUON_TRY(checks.finish());
    return result;
}

} // namespace quon::cmd::contacts
