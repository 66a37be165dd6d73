#include "base/csv.hpp"

#include <csv.h>

#include <optional>

#include "base/space.hpp"

namespace quon::csv {

namespace {

int file_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Blanks around fields of a tab-separated file: the tab is no blank there.
int file_space_but_tab(unsigned char c) {
    return c == ' ' || c == '\v' || c == '\f';
}

// libcsv's state before the first byte of a record (ROW_NOT_BEGUN).
constexpr int kRowNotBegun = 0;

int never(unsigned char) {
    return 0;
}

} // namespace

struct Reader::Impl {
    Dialect dialect;
    csv_parser parser{};
    const RecordFn* on_record = nullptr;
    std::optional<Error> record_error;

    // The record being collected: field bytes back to back and where each
    // field ends (libcsv hands out each field in its own reused buffer).
    std::string bytes;
    std::vector<std::size_t> ends;
    std::vector<std::string_view> views;

    std::size_t line = 1;
    std::size_t record_line = 1;
    std::size_t max_field = 0;
    std::size_t max_record = 0;
    std::size_t column_base = 0;    // bytes of the current line fed before
    std::size_t fields_on_line = 0; // fields completed on the current line
    // Where the quoted field that is open now began: a line in files, a
    // column in single records.
    std::size_t open_quote_line = 0;
    std::size_t open_quote_column = 0;
    // The last piece ended with a CR: an LF that comes next ends no line.
    bool after_cr = false;

    Impl(Dialect d, char delimiter) : dialect(d) {
        csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
        csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
        if (d == Dialect::file) {
            csv_set_space_func(&parser, delimiter == '\t' ? file_space_but_tab : file_space);
        } else {
            csv_set_space_func(&parser, never);
            csv_set_term_func(&parser, never);
        }
    }
    ~Impl() { csv_free(&parser); }

    static void end_field(void* data, std::size_t size, void* self) {
        auto& r = *static_cast<Impl*>(self);
        if (!r.record_error) r.record_error = r.overLimits(size, r.bytes.size() + size);
        r.bytes.append(static_cast<const char*>(data), size);
        r.ends.push_back(r.bytes.size());
        ++r.fields_on_line;
    }

    static void end_record(int, void* self) {
        auto& r = *static_cast<Impl*>(self);
        if (!r.record_error) {
            r.views.clear();
            std::size_t start = 0;
            for (auto end : r.ends) {
                r.views.emplace_back(r.bytes.data() + start, end - start);
                start = end;
            }
            if (auto st = (*r.on_record)(r.views); !st) r.record_error = st.error();
        }
        r.bytes.clear();
        r.ends.clear();
    }

    std::string where(std::size_t column) const {
        if (dialect == Dialect::single_record) return fmt::format("at column {}", column);
        return fmt::format("on line {}, column {}", line, column);
    }

    // A field of `field` bytes in a record of `record` bytes so far.
    std::optional<Error> overLimits(std::size_t field, std::size_t record) const {
        auto size = [](std::size_t n) {
            return n % (1 << 20) == 0 ? fmt::format("{} MiB", n >> 20) : fmt::format("{} bytes", n);
        };
        if (max_field != 0 && field > max_field)
            return Error(
                fmt::format("line {}: a field longer than {}", record_line, size(max_field)));
        if (max_record != 0 && record > max_record)
            return Error(
                fmt::format("line {}: a record longer than {}", record_line, size(max_record)));
        return std::nullopt;
    }

    // Feeds one piece that holds at most one line break, at its end.
    Status parse(std::string_view piece) {
        const bool was_quoted = parser.quoted != 0;
        // Blank lines before a record leave libcsv where it was.
        if (parser.pstate == kRowNotBegun) record_line = line;
        const auto done =
            csv_parse(&parser, piece.data(), piece.size(), end_field, end_record, this);
        if (record_error) return fail(*record_error);
        if (done < piece.size()) {
            if (csv_error(&parser) != CSV_EPARSE)
                return fail("csv: {}", csv_strerror(csv_error(&parser)));
            const auto column = column_base + done + 1;
            if (parser.quoted) return fail("unexpected text after closing \" {}", where(column));
            return fail("bare \" in unquoted field {}", where(column));
        }
        // The field still open counts too, before it grows any further.
        if (auto e = overLimits(parser.entry_pos, bytes.size() + parser.entry_pos)) return fail(*e);
        if (dialect == Dialect::single_record && parser.quoted && !was_quoted)
            open_quote_column = column_base + 1;
        if (dialect == Dialect::file) {
            // Lines end at an LF, a CRLF or a lone CR (files saved the old
            // Mac way end every line with a CR alone).
            const bool lf_of_crlf = after_cr && piece == "\n";
            after_cr = piece.ends_with('\r');
            if (lf_of_crlf) return {};
            if (after_cr || piece.ends_with('\n')) {
                endLine();
                return {};
            }
        }
        column_base += piece.size();
        return {};
    }

    void endLine() {
        // A quoted field still open at the end of a line began on it unless
        // it was open before and no field ended since.
        if (!parser.quoted)
            open_quote_line = 0;
        else if (open_quote_line == 0 || fields_on_line > 0)
            open_quote_line = line;
        ++line;
        column_base = 0;
        fields_on_line = 0;
    }
};

Reader::Reader(Dialect dialect, char delimiter)
    : impl_(std::make_unique<Impl>(dialect, delimiter)) {}
Reader::~Reader() = default;

std::size_t Reader::record_line() const {
    return impl_->record_line;
}

void Reader::set_limits(std::size_t field, std::size_t record) {
    impl_->max_field = field;
    impl_->max_record = record;
}

Status Reader::feed(std::string_view bytes, const RecordFn& on_record) {
    impl_->on_record = &on_record;
    if (impl_->dialect == Dialect::single_record) {
        // Byte by byte, so that an unclosed quote can name its column; such
        // texts are short.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            QUON_TRY(impl_->parse(bytes.substr(i, 1)));
        return {};
    }
    while (!bytes.empty()) {
        const auto nl = bytes.find('\n');
        auto n = nl == std::string_view::npos ? bytes.size() : nl + 1;
        // A CR ends the piece too, unless the LF right after it does.
        if (const auto cr = bytes.substr(0, n).find('\r');
            cr != std::string_view::npos && cr + 1 != nl)
            n = cr + 1;
        QUON_TRY(impl_->parse(bytes.substr(0, n)));
        bytes.remove_prefix(n);
    }
    return {};
}

Status Reader::finish(const RecordFn& on_record) {
    auto& r = *impl_;
    r.on_record = &on_record;
    if (csv_fini(&r.parser, Impl::end_field, Impl::end_record, &r) != 0 ||
        csv_error(&r.parser) == CSV_EPARSE) {
        if (r.dialect == Dialect::single_record)
            return fail("missing closing \" for the field at column {}", r.open_quote_column);
        const auto start = r.open_quote_line != 0 ? r.open_quote_line : r.line;
        return fail("missing closing \" for the quoted field that starts on line {}", start);
    }
    if (r.record_error) return fail(*r.record_error);
    return {};
}

Result<std::vector<std::string>> split_record(std::string_view text) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    Reader reader(Dialect::single_record);
    const RecordFn keep = [&](std::span<const std::string_view> record) -> Status {
        fields.assign(record.begin(), record.end());
        return {};
    };
    QUON_TRY(reader.feed(text, keep));
    QUON_TRY(reader.finish(keep));
    return fields;
}

void append_field(std::string& out, std::string_view field) {
    const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                       leading_space_size(field) > 0 || field == "\\.";
    if (!quote) {
        out += field;
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string join_record(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_field(out, fields[i]);
    }
    return out;
}

} // namespace quon::csv
