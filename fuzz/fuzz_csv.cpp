// The CSV reader on arbitrary bytes, as a file and as one flag value: it
// must never crash, must give the same records (or the same error) however
// the bytes are cut into pieces, and what the writer makes of a record must
// read back as that record. The same bytes then go through what `contacts
// import` puts in front of it: the byte-order marks and UTF-16, the
// separator found in the header line (or the one the first byte forces),
// and the contact rules, whose kept and rejected records must add up.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/text/utf8_input.hpp"

namespace {

using namespace quon;
using Rows = std::vector<std::vector<std::string>>;

void check(bool ok) {
    if (!ok) std::abort();
}

// The records of `text` fed in pieces of `piece` bytes, or the error text.
std::pair<Rows, std::string> readFile(std::string_view text, std::size_t piece) {
    Rows rows;
    csv::Reader reader(csv::Dialect::file);
    const csv::RecordFn keep = [&](std::span<const std::string_view> record) -> Status {
        rows.emplace_back(record.begin(), record.end());
        return {};
    };
    for (std::size_t i = 0; i < text.size(); i += piece) {
        if (auto st = reader.feed(text.substr(i, piece), keep); !st)
            return {rows, st.error().message()};
    }
    if (auto st = reader.finish(keep); !st) return {rows, st.error().message()};
    return {rows, ""};
}

// The UTF-8 text of `bytes` fed in pieces, or the error text after "!".
std::string decode(std::string_view bytes, std::size_t piece) {
    std::string out;
    pkg::text::Utf8Input input;
    const pkg::text::Utf8Input::Emit keep = [&](std::string_view utf8) -> Status {
        out += utf8;
        return {};
    };
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
        if (auto st = input.feed(bytes.substr(i, piece), keep); !st)
            return "!" + st.error().message();
    }
    if (auto st = input.finish(keep); !st) return "!" + st.error().message();
    return out;
}

// A stand-in for the phone library: a "+" and at least three more bytes.
bool plausible(std::string_view phone) {
    return phone.size() >= 4 && phone[0] == '+';
}

// Counts the rejected rows, whose lines must not go back.
struct Rejected : cmd::contacts::RejectSink {
    std::size_t rows = 0;
    std::size_t last_line = 0;
    bool header = false;
    Status Header(std::span<const std::string_view>) override {
        check(!header && rows == 0);
        header = true;
        return {};
    }
    Status Row(std::size_t line, cmd::contacts::SkipReason,
               std::span<const std::string_view>) override {
        check(header && line > last_line);
        last_line = line;
        ++rows;
        return {};
    }
    Status Record(std::size_t, cmd::contacts::SkipReason, std::string_view) override {
        std::abort(); // CSV rows only
    }
};

void readContacts(std::string_view text, char delimiter) {
    Rejected rejected;
    cmd::contacts::ReadOptions options;
    options.valid_phone = plausible;
    options.delimiter = delimiter;
    options.rejects = &rejected;
    std::istringstream in{std::string(text)};
    auto parsed = cmd::contacts::ReadCSV(in, options);
    if (!parsed) return;
    check(parsed->skipped.total() == rejected.rows);
    for (std::size_t i = 0; i < parsed->kept.size(); ++i) {
        auto contact = pkg::jsonio::parse_json(parsed->kept.at(i));
        check(contact.has_value() && contact->is_object());
        check(contact->contains("phone") && (*contact)["phone"].is_string());
        check(plausible((*contact)["phone"].get<std::string>()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto whole = readFile(text, text.size() + 1);
    const auto pieces = readFile(text, piece);
    check(whole.second == pieces.second);
    if (whole.second.empty()) check(whole.first == pieces.first);

    if (auto fields = csv::split_record(text)) {
        auto again = csv::split_record(csv::join_record(*fields));
        check(again.has_value());
        // An empty text and a record of one empty field both join to "".
        if (!(fields->size() == 1 && (*fields)[0].empty())) check(*again == *fields);
    }

    check(decode(text, text.size() + 1) == decode(text, piece));
    constexpr char kDelimiters[] = {0, ',', ';', '\t', '|'};
    readContacts(text, kDelimiters[(data[0] / 16) % 5]);
    return 0;
}
