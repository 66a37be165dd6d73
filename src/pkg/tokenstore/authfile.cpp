#include "pkg/tokenstore/authfile.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/files.hpp"
#include "pkg/config/config.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/tokenstore/json_text.hpp"

namespace quon::pkg::tokenstore {

namespace {

Status removeFile(const std::string& path) {
    if (std::remove(path.c_str()) != 0) return fail("remove {}: {}", path, errno_text(errno));
    return {};
}

} // namespace

Result<std::string> fallbackPath() {
    return QUON_TRY(config::Dir()) + "/auth.json";
}

std::string mustFallbackPath() {
    auto path = fallbackPath();
    return path ? *path : "<unknown>";
}

Result<TokenMap> parseTokenMap(std::string_view text) {
    TokenMap tokens;
    if (text.empty()) return tokens;
    auto doc = QUON_TRY(jsonio::parse_json(text));
    if (doc.is_null()) return tokens;
    if (!doc.is_object()) return fail("cannot unmarshal {} into a map of tokens", doc.type_name());
    for (const auto& [key, value] : doc.items())
        tokens.emplace(key, QUON_TRY(tokenFromValue(value)));
    return tokens;
}

std::string formatTokenMap(const TokenMap& tokens) {
    std::string out;
    jsonio::Writer w(out, jsonio::Layout::indented);
    w.begin_object();
    for (const auto& [key, token] : tokens) {
        w.key(key);
        writeToken(w, token);
    }
    w.end_object();
    return out;
}

Status writeTokenMap(const std::string& path, const TokenMap& tokens) {
    std::string tmp = path + ".tmp";
    QUON_TRY(write_private_file(tmp, formatTokenMap(tokens)));
    return replace_file(tmp, path);
}

Status storeInFile(std::string_view key, const Token& token) {
    std::string path = QUON_TRY(fallbackPath());
    QUON_TRY(make_private_dirs(std::filesystem::path(path).parent_path().string()));

    TokenMap tokens;
    auto data = read_file(path);
    if (data) {
        // A corrupt file holds nothing we could use; the write replaces it.
        if (auto parsed = parseTokenMap(*data)) tokens = std::move(*parsed);
    } else if (!data.error().is(ErrorId::not_found)) {
        // Starting empty would drop the tokens of other hosts we merely
        // could not read this time.
        return fail("read {}: {}", path, data.error().message());
    }
    tokens.insert_or_assign(std::string(key), token);
    return writeTokenMap(path, tokens);
}

Status removeFromFile(std::string_view key) {
    std::string path = QUON_TRY(fallbackPath());
    auto data = read_file(path);
    if (!data) {
        if (data.error().is(ErrorId::not_found)) return {};
        return fail(data.error());
    }
    auto parsed = parseTokenMap(*data);
    if (!parsed) return removeFile(path);
    TokenMap& tokens = *parsed;
    auto it = tokens.find(key);
    if (it == tokens.end()) return {};
    tokens.erase(it);
    if (tokens.empty()) return removeFile(path);
    return writeTokenMap(path, tokens);
}

} // namespace quon::pkg::tokenstore
