// The JSON and JSON Lines contact readers of `contacts import` on arbitrary
// bytes (the first byte picks the format): they must never crash, every
// contact they keep must be a JSON object with a phone the check accepted
// and nothing but attributes, name and phone, and checking phones in
// worker processes must give the same contacts as in this one.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "cmd/contacts/import_readers.hpp"
#include "pkg/jsonio/parse.hpp"

namespace {

using namespace quon;
using namespace quon::cmd::contacts;

void check(bool ok) {
    if (!ok) std::abort();
}

// A stand-in for the phone library: a "+" and at least three more bytes.
bool plausible(std::string_view phone) {
    return phone.size() >= 4 && phone[0] == '+';
}

Result<ParsedContacts> read(bool lines, std::string_view text, unsigned workers) {
    std::istringstream in{std::string(text)};
    ReadOptions options;
    options.valid_phone = plausible;
    options.workers = workers;
    return lines ? ReadJSONL(in, options) : ReadJSON(in, options);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool lines = data[0] % 2 == 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    auto one = read(lines, text, 0);
    auto many = read(lines, text, 2);
    check(one.has_value() == many.has_value());
    if (!one) {
        check(one.error().message() == many.error().message());
        return 0;
    }
    check(one->skipped.total() == many->skipped.total() && one->kept.size() == many->kept.size());
    for (std::size_t i = 0; i < one->kept.size(); ++i) {
        check(one->kept.at(i) == many->kept.at(i));
        auto contact = pkg::jsonio::parse_json(one->kept.at(i));
        check(contact.has_value() && contact->is_object());
        check(contact->contains("phone") && (*contact)["phone"].is_string());
        check(plausible((*contact)["phone"].get<std::string>()));
        for (auto it = contact->begin(); it != contact->end(); ++it)
            check(it.key() == "phone" || it.key() == "name" || it.key() == "attributes");
    }
    return 0;
}
