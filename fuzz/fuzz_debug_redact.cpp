// Feeds arbitrary bodies to the redaction of the HTTP debug log. Nothing may
// crash; redacting twice changes nothing more; and a body that is JSON stays
// JSON in which every secret member, at any depth, shows no secret.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/http/redact.hpp"
#include "pkg/jsonio/parse.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkRedacted(const nlohmann::json& v) {
    if (v.is_array()) {
        for (const auto& item : v)
            checkRedacted(item);
    } else if (v.is_object()) {
        for (const auto& [name, value] : v.items()) {
            if (quon::pkg::http::IsSecretField(name))
                check(value.is_null() || value == "" || value == "[redacted]");
            else
                checkRedacted(value);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quon::pkg;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string json = http::RedactJSON(input);
    check(http::RedactJSON(json) == json);
    const std::string form = http::RedactForm(input);
    check(http::RedactForm(form) == form);
    const std::string url = http::RedactURL(input);
    check(http::RedactURL(url) == url);

    if (jsonio::parse_json(input, 1 << 20)) {
        auto again = jsonio::parse_json(json);
        check(again.has_value());
        checkRedacted(*again);
    }
    return 0;
}
