#include <algorithm>
#include <map>
#include <optional>

#include "base/csv.hpp"
#include "base/ordered_pool.hpp"
#include "base/space.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/text/lower.hpp"

namespace quon::cmd::contacts {

namespace {

using detail::ContactChunk;

// Rows of the file, packed: the bytes of all cells back to back.
struct RowChunk {
    std::string bytes;
    std::vector<std::size_t> cell_ends;
    std::vector<std::size_t> row_ends; // in cells

    std::size_t rows() const { return row_ends.size(); }
    void add(std::span<const std::string_view> row) {
        for (auto cell : row) {
            bytes += cell;
            cell_ends.push_back(bytes.size());
        }
        row_ends.push_back(cell_ends.size());
    }
};

// Where the parts of a contact are found, from the header row.
struct Columns {
    std::size_t phone = 0;
    std::optional<std::size_t> name;
    // Attribute names in ascending order, each with the columns that carry
    // it; the last of those that holds a value wins.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> attributes;
};

template <std::size_t N>
std::optional<std::size_t> leftMost(const std::vector<std::string>& header,
                                    const std::array<std::string_view, N>& candidates) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (std::ranges::find(candidates, header[i]) != candidates.end()) return i;
    return std::nullopt;
}

std::optional<Columns> findColumns(const std::vector<std::string>& header) {
    auto phone = leftMost(header, kPhoneCandidates);
    if (!phone) return std::nullopt;
    Columns cols;
    cols.phone = *phone;
    cols.name = leftMost(header, kNameCandidates);
    std::map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (i != cols.phone && i != cols.name) by_name[header[i]].push_back(i);
    cols.attributes.assign(by_name.begin(), by_name.end());
    return cols;
}

// Turns rows into contacts: checks phones and writes the kept contacts.
class RowConverter {
  public:
    RowConverter(const Columns& cols, const ReadOptions& options)
        : cols_(cols), valid_phone_(options.valid_phone) {}

    ContactChunk operator()(const RowChunk& chunk) const {
        ContactChunk out;
        std::vector<std::string_view> row;
        std::size_t cell = 0, start = 0;
        for (auto row_end : chunk.row_ends) {
            row.clear();
            for (; cell < row_end; ++cell) {
                row.push_back(
                    std::string_view(chunk.bytes).substr(start, chunk.cell_ends[cell] - start));
                start = chunk.cell_ends[cell];
            }
            if (convert(row, out.texts))
                out.ends.push_back(out.texts.size());
            else
                ++out.skipped;
        }
        return out;
    }

  private:
    // Appends the contact and returns true, or returns false for a row to skip.
    bool convert(const std::vector<std::string_view>& row, std::string& out) const {
        if (row.size() <= cols_.phone) return false;
        const auto phone = trim_space(row[cols_.phone]);
        if (!valid_phone_(phone)) return false;
        std::string_view name;
        if (cols_.name && row.size() > *cols_.name) name = trim_space(row[*cols_.name]);

        pkg::jsonio::Writer w(out, pkg::jsonio::Layout::compact);
        w.begin_object();
        bool any = false;
        for (const auto& [key, columns] : cols_.attributes) {
            for (auto col = columns.rbegin(); col != columns.rend(); ++col) {
                if (*col >= row.size()) continue;
                const auto value = trim_space(row[*col]);
                if (value.empty()) continue;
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
        if (any) w.end_object();
        if (!name.empty()) {
            w.key("name");
            w.string(name);
        }
        w.key("phone");
        w.string(phone);
        w.end_object();
        return true;
    }

    const Columns& cols_;
    const std::function<bool(std::string_view)>& valid_phone_;
};

constexpr std::size_t kRowsPerChunk = 2048;

std::string candidateList() {
    std::string out = "[";
    for (auto c : kPhoneCandidates) {
        if (out.size() > 1) out.push_back(' ');
        out += c;
    }
    return out + "]";
}

} // namespace

Result<ParsedContacts> ReadCSV(std::istream& in, const ReadOptions& options) {
    ParsedContacts result;
    std::optional<std::vector<std::string>> header;
    std::optional<Columns> cols;
    std::optional<RowConverter> convert;
    std::size_t data_rows = 0;
    RowChunk chunk;

    OrderedPool<RowChunk, ContactChunk> pool(
        options.threads, [&](RowChunk& c) { return (*convert)(c); },
        [&](ContactChunk& c) { detail::AppendChunk(result, c); });

    const csv::RecordFn on_record = [&](std::span<const std::string_view> record) -> Status {
        if (!header) {
            header.emplace();
            for (auto cell : record)
                header->push_back(pkg::text::ToLower(trim_space(cell)));
            cols = findColumns(*header);
            if (cols) convert.emplace(*cols, options);
            return {};
        }
        ++data_rows;
        // Without a phone column the rest is only read for its syntax.
        if (!cols) return {};
        chunk.add(record);
        if (chunk.rows() == kRowsPerChunk) pool.submit(std::exchange(chunk, RowChunk{}));
        return {};
    };

    csv::Reader reader(csv::Dialect::file);
    QUON_TRY(detail::ReadPieces(
        in, options, [&](std::string_view piece) { return reader.feed(piece, on_record); }));
    QUON_TRY(reader.finish(on_record));
    if (data_rows == 0) return fail("csv has no data rows");
    if (!cols) return fail("csv has no phone column (tried {})", candidateList());
    if (chunk.rows() > 0) pool.submit(std::move(chunk));
    pool.finish();
    return result;
}

} // namespace quon::cmd::contacts
