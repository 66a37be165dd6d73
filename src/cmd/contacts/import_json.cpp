/*
 * Reads contacts from a JSON array or from JSON Lines. Both readers cut the objects into chunks of
 * kObjectsPerChunk and hand each chunk to PhoneChecks. PhoneChecks collects the phones through
 * phonesOf, then passes the chunk to an ObjectSink together with one validity flag per phone
 * found. The sink writes each valid contact as compact JSON, with name, phone and the remaining
 * members under attributes, and counts each rejected record and writes it to the rejects file.
 * ReadJSON holds the whole text before parsing, while ReadJSONL parses line by line and keeps each
 * line's text for the rejects file.
 */
#include <algorithm>
#include <istream>

#include <nlohmann/json.hpp>

#include "base/space.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "cmd/contacts/phone_checks.hpp"
#include "pkg/jsonio/parse.hpp"
#include "pkg/jsonio/writer.hpp"

namespace quon::cmd::contacts {

namespace {

using nlohmann::json;

// Names a value's kind for error messages; any kind not tested here reads as "null".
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
    // Only the member is folded, so a candidate must be lower case. equal also compares lengths,
    // so "Phone" matches "phone" but "phones" does not.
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
    // Candidates form the outer loop, so a member matching an earlier candidate wins even when it
    // comes later in the object.
    for (auto candidate : candidates) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Non-string members are passed over: an object whose only phone is a number counts as
            // no_phone.
            if (it.value().is_string() && namedLike(it.key(), candidate))
                return trim_space(it.value().get_ref<const std::string&>());
        }
    }
    return std::nullopt;
}

// Objects of a file with where each stands (element index or line number)
// and, for JSON Lines, the line as read.
struct ObjectChunk {
    // `places` holds a 1-based element index for a JSON array or a line number for JSON Lines;
    // `lines` stays empty for a JSON array, and reject relies on that.
    std::vector<json> objects;
    std::vector<std::size_t> places;
    std::vector<std::string> lines;
};

// The phone of each object that has a non-empty one, in order.
void phonesOf(const ObjectChunk& chunk, std::vector<std::string_view>& phones) {
    // The filter and order must match ObjectSink's loop, because the validity flags are matched to
    // phones by position.
    phones.clear();
    for (const auto& o : chunk.objects)
        if (auto phone = findText(o, kPhoneCandidates); phone && !phone->empty())
            phones.push_back(*phone);
}

// Appends the contact of one object whose phone was found valid.
Status writeContact(const json& object, std::string_view phone, std::string& text) {
    const auto name = findText(object, kNameCandidates);
    pkg::jsonio::Writer w(text, pkg::jsonio::Layout::compact);
    w.begin_object();
    bool any = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Every member named like a phone or name candidate is dropped, including unchosen and
        // non-string ones: {"phone":"..","mobile":"x"} loses both.
        if (isCandidate(it.key(), kPhoneCandidates) || isCandidate(it.key(), kNameCandidates))
            continue;
        if (!any) {
            w.key("attributes");
            w.begin_object();
            any = true;
        }
        w.key(it.key());
        // Values are copied as JSON and keep their type.
        w.value(it.value());
    }
    if (any) w.end_object();
    if (name && !name->empty()) {
        w.key("name");
        w.string(*name);
    }
    w.key("phone");
    w.string(phone);
    w.end_object();
    return w.status();
}

// Keeps or skips the objects of a checked chunk.
class ObjectSink {
  public:
    ObjectSink(const ReadOptions& options, ParsedContacts& result)
        : options_(options), result_(result) {}

    // `next` advances only for non-empty phones, the same ones phonesOf collected.
    Status operator()(ObjectChunk& chunk, std::span<const char> valid) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < chunk.objects.size(); ++i) {
            const auto& object = chunk.objects[i];
            const auto phone = findText(object, kPhoneCandidates);
            if (!phone || phone->empty()) {
                QUON_TRY(reject(chunk, i, SkipReason::no_phone));
            } else if (!valid[next++]) {
                QUON_TRY(reject(chunk, i, SkipReason::invalid_phone));
            } else {
                text_.clear();
                QUON_TRY(writeContact(object, *phone, text_));
                result_.kept.append(text_);
            }
        }
        return {};
    }

  private:
    Status reject(const ObjectChunk& chunk, std::size_t i, SkipReason reason) {
        result_.skipped.add(reason);
        if (options_.rejects == nullptr) return {};
        // A JSON Lines record is written as its trimmed line; an array element is re-encoded
        // compactly.
        if (!chunk.lines.empty())
            return options_.rejects->Record(chunk.places[i], reason, trim_space(chunk.lines[i]));
        auto text = QUON_TRY(pkg::jsonio::encode(chunk.objects[i], pkg::jsonio::Layout::compact));
        return options_.rejects->Record(chunk.places[i], reason, text);
    }

    const ReadOptions& options_;
    ParsedContacts& result_;
    std::string text_;
};

constexpr std::size_t kObjectsPerChunk = 512;

} // namespace

Result<ParsedContacts> ReadJSON(std::istream& in, const ReadOptions& options) {
    std::string text;
    QUON_TRY(detail::ReadText(in, options, [&](std::string_view piece) -> Status {
        text += piece;
        return {};
    }));
    // The whole file is held in memory; the swap releases the text's capacity once it has been
    // parsed.
    auto doc = QUON_TRY(wrap_error(pkg::jsonio::parse_json(text), "json"));
    std::string().swap(text);
    if (!doc.is_array()) return fail("json: want an array of objects, got {}", kindOf(doc));
    // Every element is checked before any phone, so one bad element fails the file with nothing
    // kept.
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (!doc[i].is_object())
            return fail("json: element {} is {}, not an object", i + 1, kindOf(doc[i]));
    }

    ParsedContacts result;
    PhoneChecks<ObjectChunk> checks(options, phonesOf, ObjectSink(options, result));
    for (std::size_t i = 0; i < doc.size(); i += kObjectsPerChunk) {
        ObjectChunk chunk;
        for (std::size_t j = i; j < std::min(doc.size(), i + kObjectsPerChunk); ++j) {
            // Moving out of doc leaves null behind; doc is not read again afterwards.
            chunk.objects.push_back(std::move(doc[j]));
            chunk.places.push_back(j + 1);
        }
        QUON_TRY(wrap_error(checks.submit(std::move(chunk)), "json"));
    }
    QUON_TRY(wrap_error(checks.finish(), "json"));
    return result;
}

namespace {

constexpr std::size_t kMaxLine = 4 << 20;

} // namespace

Result<ParsedContacts> ReadJSONL(std::istream& in, const ReadOptions& options) {
    ParsedContacts result;
    PhoneChecks<ObjectChunk> checks(options, phonesOf, ObjectSink(options, result));
    ObjectChunk chunk;
    std::string partial;
    // Lines are numbered from 1, and blank lines still take a number.
    std::size_t line_number = 1;
    auto end_line = [&](std::string line) -> Status {
        const auto number = line_number++;
        const auto trimmed = trim_space(line);
        if (trimmed.empty()) return {};
        auto object = pkg::jsonio::parse_json(trimmed);
        if (!object) return fail("line {}: {}", number, object.error().message());
        if (!object->is_object())
            return fail("line {}: want an object, got {}", number, kindOf(*object));
        chunk.objects.push_back(std::move(*object));
        chunk.places.push_back(number);
        chunk.lines.push_back(std::move(line));
        if (chunk.objects.size() == kObjectsPerChunk)
            return checks.submit(std::exchange(chunk, ObjectChunk{}));
        return {};
    };
    // A line that is no object is a JSON Lines error; a line too long or
    // text that cannot be read is the reader's.
    Status parsed;
    auto read = detail::ReadText(in, options, [&](std::string_view piece) -> Status {
        while (!piece.empty()) {
            const auto nl = piece.find('\n');
            const auto part = piece.substr(0, nl);
            // `partial` carries the start of a line across pieces, so the limit applies to the
            // whole line.
            if (partial.size() + part.size() > kMaxLine)
                return fail("line {}: longer than 4 MiB", line_number);
            partial += part;
            if (nl == std::string_view::npos) break;
            parsed = end_line(std::exchange(partial, std::string{}));
            // A copy: `parsed` keeps the error for the JSON Lines context below.
            if (!parsed) return std::unexpected(parsed.error());
            piece.remove_prefix(nl + 1);
        }
        return {};
    });
    // A last line without a newline is parsed only when reading succeeded.
    if (read && !partial.empty()) parsed = end_line(std::move(partial));
    QUON_TRY(wrap_error(std::move(parsed), "jsonl"));
    QUON_TRY(std::move(read));
    if (!chunk.objects.empty()) QUON_TRY(wrap_error(checks.submit(std::move(chunk)), "jsonl"));
    // finish deals with any chunks still pending in PhoneChecks before the result is returned.
    QUON_TRY(wrap_error(checks.finish(), "jsonl"));
    return result;
}

} // namespace quon::cmd::contacts
