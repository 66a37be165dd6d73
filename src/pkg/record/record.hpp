/*
 * Maps C++ structs to and from JSON through a members() tuple of key, member-pointer and omit
 * entries. Decoding walks a parsed nlohmann value recursively through decode_value, which picks a
 * branch per member type with if constexpr. As it descends it extends one shared path string with
 * ".key" and "[i]" and restores it after each child, so every error names where it happened.
 * Encoding walks the same members in tuple order into a jsonio::Writer and skips Omit::empty
 * members whose value is empty; Marshal then reports the writer's status. Types with no branch
 * fail at compile time through static_assert.
 */
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/record/timestamp.hpp"

// Records are structs that list their JSON members once, in output order:
//
//   struct Token {
//       std::string access_token;
//       std::optional<Timestamp> expires_at;
//       std::string scope;
//       static constexpr auto members() {
//           return std::tuple{field("access_token", &Token::access_token),
//                             field("expires_at", &Token::expires_at),
//                             field("scope", &Token::scope, Omit::empty)};
//       }
//   };
//
// decode() fills one from a parsed value (missing or null keys keep the
// member's default, unknown keys are ignored, a wrong type is an error that
// names the member's path); encode() and Marshal() write it back with the
// members in this order.
namespace quon::pkg::record {

enum class Omit {
    never,
    empty, // leave the member out when false, 0, "", an empty list or map, absent or null
};

// Holds a member pointer, so a single tuple entry serves both reading and writing the field. The
// key is a string_view and must point at storage that outlives the entry, as string literals do.
template <class T, class M> struct Member {
    std::string_view key;
    M T::*ptr;
    Omit omit;
};

template <class T, class M>
constexpr Member<T, M> field(std::string_view key, M T::*ptr, Omit omit = Omit::never) {
    return {key, ptr, omit};
}

// Any type with a callable T::members() qualifies. The tuple's shape is checked only where
// std::apply unpacks it.
template <class T>
concept Record = requires {
    T::members();
};

namespace detail {

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_string_map : std::false_type {};
template <class T, class C, class A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {};
template <class T>
concept JsonValue = std::same_as<T, nlohmann::json> || std::same_as<T, nlohmann::ordered_json>;
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

// Names the C++ side in error messages. Records, string maps and anything else not listed read as
// "object".
template <class T> const char* type_name() {
    if constexpr (std::same_as<T, bool>)
        return "boolean";
    else if constexpr (Integer<T>)
        return "integer";
    else if constexpr (std::floating_point<T>)
        return "number";
    else if constexpr (std::same_as<T, std::string>)
        return "text";
    else if constexpr (std::same_as<T, Timestamp>)
        return "timestamp";
    else if constexpr (is_vector<T>::value)
        return "list";
    else
        return "object";
}

// Names the JSON side of a mismatch. Any kind not tested above reads as "null".
template <class J> const char* kind_name(const J& j) {
    if (j.is_string()) return "string";
    if (j.is_boolean()) return "boolean";
    if (j.is_number()) return "number";
    if (j.is_array()) return "array";
    if (j.is_object()) return "object";
    return "null";
}

// Numbers print their value. For example, 3.5 in member "a.b" of an int gives json: cannot decode
// number 3.5 into integer field "a.b". With an empty path, which means the top-level value, the
// field part is left off.
template <class T, class J> Status mismatch(const J& j, const std::string& path) {
    const std::string what = j.is_number() ? "number " + j.dump() : kind_name(j);
    if (path.empty()) return fail("json: cannot decode {} into {}", what, type_name<T>());
    return fail("json: cannot decode {} into {} field \"{}\"", what, type_name<T>(), path);
}

// Copies a value between the sorted and the ordered flavour.
template <class To, class From> To convert(const From& v) {
    // The same flavour is copied directly. Otherwise the value is rebuilt recursively: object keys
    // are inserted in the source's iteration order, and kinds not listed, null among them, become
    // a default (null) value.
    if constexpr (std::same_as<To, From>) {
        return v;
    } else {
        switch (v.type()) {
        case nlohmann::detail::value_t::object: {
            To out = To::object();
            for (auto it = v.begin(); it != v.end(); ++it)
                out[it.key()] = convert<To>(it.value());
            return out;
        }
        case nlohmann::detail::value_t::array: {
            To out = To::array();
            for (const auto& e : v)
                out.push_back(convert<To>(e));
            return out;
        }
        case nlohmann::detail::value_t::string:
            return To(v.template get<std::string>());
        case nlohmann::detail::value_t::boolean:
            return To(v.template get<bool>());
        case nlohmann::detail::value_t::number_integer:
            return To(v.template get<std::int64_t>());
        case nlohmann::detail::value_t::number_unsigned:
            return To(v.template get<std::uint64_t>());
        case nlohmann::detail::value_t::number_float:
            return To(v.template get<double>());
        default:
            return To();
        }
    }
}

template <class J, class T> Status decode_value(const J& j, T& out, std::string& path);

// After the first failure, status stays false and every later member returns early, so the first
// error is the one reported. Keys absent from the object leave the member untouched.
template <class J, Record T> Status decode_record(const J& j, T& out, std::string& path) {
    if (!j.is_object()) return mismatch<T>(j, path);
    Status status;
    std::apply(
        [&](const auto&... m) {
            auto one = [&](const auto& member) {
                if (!status) return;
                const auto it = j.find(member.key);
                if (it == j.end()) return;
                // Cutting the path back to its mark keeps this member's key out of the paths its
                // siblings see.
                const auto mark = path.size();
                if (!path.empty()) path.push_back('.');
                path.append(member.key);
                status = decode_value(*it, out.*(member.ptr), path);
                path.resize(mark);
            };
            (one(m), ...);
        },
        T::members());
    return status;
}

template <class J, class T> Status decode_value(const J& j, T& out, std::string& path) {
    if constexpr (JsonValue<T>) {
        // Members that are JSON values take the whole subtree, converted between the sorted and
        // ordered flavours when needed.
        out = convert<T>(j);
        return {};
    } else if constexpr (is_optional<T>::value) {
        // Only an explicit null resets the optional. An absent key never reaches this point, so
        // the optional keeps its prior value.
        if (j.is_null()) {
            out.reset();
            return {};
        }
        // Decoding into a temporary leaves the optional's previous contents untouched if the
        // decode fails.
        typename T::value_type v{};
        QUON_TRY(decode_value(j, v, path));
        out = std::move(v);
        return {};
    } else {
        // As with the backend's own decoder, null leaves the member as it was.
        if (j.is_null()) return {};
        if constexpr (std::same_as<T, bool>) {
            if (!j.is_boolean()) return mismatch<T>(j, path);
            out = j.template get<bool>();
        } else if constexpr (Integer<T>) {
            // Non-negative parsed numbers arrive as unsigned. The check compares against T's
            // maximum widened to unsigned: 300 into an int8_t exceeds 127 and overflows.
            if (j.is_number_unsigned()) {
                const auto v = j.template get<std::uint64_t>();
                if (v > static_cast<std::make_unsigned_t<T>>(std::numeric_limits<T>::max())) {
                    return fail("json: number {} overflows field \"{}\"", v, path);
                }
                out = static_cast<T>(v);
            } else if (j.is_number_integer()) {
                // std::in_range catches negatives for unsigned targets: -1 into a uint32_t
                // overflows.
                const auto v = j.template get<std::int64_t>();
                if (!std::in_range<T>(v)) {
                    return fail("json: number {} overflows field \"{}\"", v, path);
                }
                out = static_cast<T>(v);
            } else {
                // Floating-point JSON numbers are rejected for integer members, even whole ones
                // such as 2.0.
                return mismatch<T>(j, path);
            }
        } else if constexpr (std::floating_point<T>) {
            if (!j.is_number()) return mismatch<T>(j, path);
            // Integer JSON numbers are accepted for floating-point members and converted.
            out = j.template get<T>();
        } else if constexpr (std::same_as<T, std::string>) {
            if (!j.is_string()) return mismatch<T>(j, path);
            out = j.template get_ref<const typename J::string_t&>();
        } else if constexpr (std::same_as<T, Timestamp>) {
            if (!j.is_string()) return mismatch<T>(j, path);
            // The parse error's own message follows the path, as in json: field "expires_at": ...
            auto t = parse_rfc3339(j.template get_ref<const typename J::string_t&>());
            if (!t) return fail("json: field \"{}\": {}", path, t.error().message());
            out = *t;
        } else if constexpr (is_vector<T>::value) {
            if (!j.is_array()) return mismatch<T>(j, path);
            // The list is replaced whole: elements are default-constructed first and then decoded
            // in place. Element paths carry no dot, as in "items[2]".
            out.clear();
            out.resize(j.size());
            const auto mark = path.size();
            for (std::size_t i = 0; i < j.size(); ++i) {
                path.append(fmt::format("[{}]", i));
                QUON_TRY(decode_value(j[i], out[i], path));
                path.resize(mark);
            }
        } else if constexpr (is_string_map<T>::value) {
            if (!j.is_object()) return mismatch<T>(j, path);
            out.clear();
            const auto mark = path.size();
            for (auto it = j.begin(); it != j.end(); ++it) {
                // Map keys extend the path with a dot, as in "labels.env"; at the top level there
                // is no leading dot.
                if (!path.empty()) path.push_back('.');
                path.append(it.key());
                QUON_TRY(decode_value(it.value(), out[it.key()], path));
                path.resize(mark);
            }
        } else {
            // Any other member type must be a Record, or compilation stops here.
            static_assert(Record<T>, "member type has no JSON form");
            return decode_record(j, out, path);
        }
        return {};
    }
}

// Decides only Omit::empty. Floating zero counts as empty through the arithmetic branch.
template <class T> bool is_empty(const T& v) {
    if constexpr (JsonValue<T>)
        return v.is_null();
    else if constexpr (is_optional<T>::value)
        return !v.has_value();
    else if constexpr (std::same_as<T, bool>)
        return !v;
    else if constexpr (std::is_arithmetic_v<T>)
        return v == 0;
    else if constexpr (std::same_as<T, std::string> || is_vector<T>::value ||
                       is_string_map<T>::value)
        return v.empty();
    else
        return false; // timestamps and records are never left out
}

} // namespace detail

template <class T> void encode(jsonio::Writer& w, const T& v);

// Keys are written in tuple order. An omitted member writes neither its key nor its value.
template <Record T> void encode_record(jsonio::Writer& w, const T& v) {
    w.begin_object();
    std::apply(
        [&](const auto&... m) {
            auto one = [&](const auto& member) {
                const auto& value = v.*(member.ptr);
                if (member.omit == Omit::empty && detail::is_empty(value)) return;
                w.key(member.key);
                encode(w, value);
            };
            (one(m), ...);
        },
        T::members());
    w.end_object();
}

// Timestamps that cannot be written (years beyond 9999) fail the writer the
// same way an unsupported number does.
void encode_timestamp(jsonio::Writer& w, const Timestamp& t);

// Signed integers go to integer() and unsigned ones to unsigned_integer(); floats are widened to
// double. std::string and anything else convertible to string_view is written as a string.
template <class T> void encode(jsonio::Writer& w, const T& v) {
    if constexpr (detail::JsonValue<T>) {
        w.value(v);
    } else if constexpr (detail::is_optional<T>::value) {
        // An absent optional writes null unless Omit::empty already dropped the member in
        // encode_record.
        if (v)
            encode(w, *v);
        else
            w.null();
    } else if constexpr (std::same_as<T, bool>) {
        w.boolean(v);
    } else if constexpr (detail::Integer<T> && std::is_signed_v<T>) {
        w.integer(v);
    } else if constexpr (detail::Integer<T>) {
        w.unsigned_integer(v);
    } else if constexpr (std::floating_point<T>) {
        w.number(static_cast<double>(v));
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
        w.string(v);
    } else if constexpr (std::same_as<T, Timestamp>) {
        encode_timestamp(w, v);
    } else if constexpr (detail::is_vector<T>::value) {
        w.begin_array();
        for (const auto& e : v)
            encode(w, e);
        w.end_array();
    } else if constexpr (detail::is_string_map<T>::value) {
        w.begin_object();
        for (const auto& [k, e] : v) {
            w.key(k);
            encode(w, e);
        }
        w.end_object();
    } else {
        static_assert(Record<T>, "type has no JSON form");
        encode_record(w, v);
    }
}

// Fills `out` from a parsed value. The error names the member's path, as in
// json: cannot decode string into integer field "data.campaigns[0].id".
template <class T, class J>
requires detail::JsonValue<J> Status decode(const J& j, T& out) {
    // The path starts empty, so errors at the top level carry no field name.
    std::string path;
    return detail::decode_value(j, out, path);
}

template <class T, class J>
requires detail::JsonValue<J> Result<T> decode_as(const J& j) {
    // T is value-initialized before decoding, so missing keys keep the defaults of T's members.
    T out{};
    QUON_TRY(decode(j, out));
    return out;
}

// The encoding of any record, decoded value or supported member type.
template <class T> Result<std::string> Marshal(const T& v, jsonio::Layout layout) {
    std::string out;
    jsonio::Writer w(out, layout);
    encode(w, v);
    // encode returns nothing. Failures such as an unwritable timestamp are recorded in the writer
    // and surface only here, after the whole value has been walked; the partial output is then
    // discarded.
    if (!w.status()) return std::unexpected(w.status().error());
    return out;
}

} // namespace quon::pkg::record
