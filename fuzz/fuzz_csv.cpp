// The CSV reader on arbitrary bytes, as a file and as one flag value: it
// must never crash, must give the same records (or the same error) however
// the bytes are cut into pieces, and what the writer makes of a record must
// read back as that record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.hpp"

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
    return 0;
}
