#include <algorithm>
#include <istream>

#include <nlohmann/json.hpp>

#include "base/ordered_pool.hpp"
#include "base/space.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::contacts {

namespace {

using detail::ContactChunk;
using nlohmann::json;

const char* kindOf(const json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "an array";
    if (v.is_string()) return "a string";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    return "null";
}

// Candidates are plain ASCII, so ASCII lower-casing finds every member
// that Unicode lower-casing would.
bool namedLike(std::string_view member, std::string_view candidate) {
    return std::ranges::equal(member, candidate, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

template <std::size_t N>
bool isCandidate(std::string_view member, const std::array<std::string_view, N>& candidates) {
    return std::ranges::any_of(candidates, [&](auto c) { return namedLike(member, c); });
}

// The first string member named like a candidate, trying the candidates in
// their order of preference.
template <std::size_t N>
std::optional<std::string_view> findText(const json& object,
                                         const std::array<std::string_view, N>& candidates) {
    for (auto candidate : candidates) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().is_string() && namedLike(it.key(), candidate))
                return trim_space(it.value().get_ref<const std::string&>());
        }
    }
    return std::nullopt;
}

// Appends the contact of one object to the chunk, or counts it as skipped.
void convertObject(const json& object, const ReadOptions& options, ContactChunk& out) {
    const auto phone = findText(object, kPhoneCandidates);
    if (!phone || !options.valid_phone(*phone)) {
        ++out.skipped;
        return;
    }
    const auto name = findText(object, kNameCandidates);

    std::string text;
    pkg::jsonio::Writer w(text, pkg::jsonio::Layout::compact);
    w.begin_object();
    bool any = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isCandidate(it.key(), kPhoneCandidates) || isCandidate(it.key(), kNameCandidates))
            continue;
        if (!any) {
            w.key("attributes");
            w.begin_object();
            any = true;
        }
        w.key(it.key());
        w.value(it.value());
    }
    if (any) w.end_object();
    if (name && !name->empty()) {
        w.key("name");
        w.string(*name);
    }
    w.key("phone");
    w.string(*phone);
    w.end_object();
    if (!w.status()) {
        out.status = std::unexpected(w.status().error());
        return;
    }
    out.texts += text;
    out.ends.push_back(out.texts.size());
}

constexpr std::size_t kObjectsPerChunk = 512;

} // namespace

Result<ParsedContacts> ReadJSON(std::istream& in, const ReadOptions& options) {
    std::string text;
    QUON_TRY(detail::ReadPieces(in, options, [&](std::string_view piece) -> Status {
        text += piece;
        return {};
    }));
    auto doc = QUON_TRY(wrap_error(pkg::jsonio::parse_json(text), "json"));
    std::string().swap(text);
    if (!doc.is_array()) return fail("json: want an array of objects, got {}", kindOf(doc));
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (!doc[i].is_object())
            return fail("json: element {} is {}, not an object", i + 1, kindOf(doc[i]));
    }

    ParsedContacts result;
    Status status;
    OrderedPool<std::vector<json>, ContactChunk> pool(
        options.threads,
        [&](std::vector<json>& objects) {
            ContactChunk out;
            for (const auto& o : objects)
                if (out.status) convertObject(o, options, out);
            return out;
        },
        [&](ContactChunk& c) {
            if (!status) return;
            status = c.status;
            if (status) detail::AppendChunk(result, c);
        });
    for (std::size_t i = 0; i < doc.size(); i += kObjectsPerChunk) {
        std::vector<json> objects;
        for (std::size_t j = i; j < std::min(doc.size(), i + kObjectsPerChunk); ++j)
            objects.push_back(std::move(doc[j]));
        pool.submit(std::move(objects));
    }
    pool.finish();
    QUON_TRY(wrap_error(std::move(status), "json"));
    return result;
}

namespace {

// Lines of a JSON Lines file with the number of the first one.
struct LineChunk {
    std::size_t first_line = 0;
    std::vector<std::string> lines;
};

constexpr std::size_t kMaxLine = 4 << 20;

} // namespace

Result<ParsedContacts> ReadJSONL(std::istream& in, const ReadOptions& options) {
    ParsedContacts result;
    Status status;
    OrderedPool<LineChunk, ContactChunk> pool(
        options.threads,
        [&](LineChunk& chunk) {
            ContactChunk out;
            for (std::size_t i = 0; i < chunk.lines.size() && out.status; ++i) {
                const auto line = trim_space(chunk.lines[i]);
                if (line.empty()) continue;
                const auto number = chunk.first_line + i;
                auto object = pkg::jsonio::parse_json(line);
                if (!object) {
                    out.status = fail("line {}: {}", number, object.error().message());
                } else if (!object->is_object()) {
                    out.status = fail("line {}: want an object, got {}", number, kindOf(*object));
                } else {
                    convertObject(*object, options, out);
                }
            }
            return out;
        },
        [&](ContactChunk& c) {
            if (!status) return;
            status = c.status;
            if (status) detail::AppendChunk(result, c);
        });

    LineChunk chunk{1, {}};
    std::string partial;
    std::size_t line_number = 1;
    auto end_line = [&](std::string line) {
        chunk.lines.push_back(std::move(line));
        ++line_number;
        if (chunk.lines.size() == kObjectsPerChunk)
            pool.submit(std::exchange(chunk, LineChunk{line_number, {}}));
    };
    auto read = detail::ReadPieces(in, options, [&](std::string_view piece) -> Status {
        while (!piece.empty()) {
            const auto nl = piece.find('\n');
            const auto part = piece.substr(0, nl);
            if (partial.size() + part.size() > kMaxLine)
                return fail("line {}: longer than 4 MiB", line_number);
            partial += part;
            if (nl == std::string_view::npos) break;
            end_line(std::exchange(partial, std::string{}));
            piece.remove_prefix(nl + 1);
        }
        return {};
    });
    if (read && !partial.empty()) end_line(std::move(partial));
    // The lines before a read error are checked too: one of them may hold
    // an earlier error.
    if (!chunk.lines.empty()) pool.submit(std::move(chunk));
    pool.finish();
    QUON_TRY(wrap_error(std::move(status), "jsonl"));
    QUON_TRY(std::move(read));
    return result;
}

} // namespace quon::cmd::contacts
