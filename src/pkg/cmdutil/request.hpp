#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "pkg/apiclient/client.hpp"
#include "pkg/jsonio/writer.hpp"
#include "pkg/record/record.hpp"

// One way to call the API and decode its answer, for every command group.
namespace quon::pkg::cmdutil {

// The envelope most endpoints answer with: {"data": ..., "success": true}
// and, on a refusal, the backend's own "error" text.
template <class T> struct Envelope {
    T data{};
    bool success = false;
    std::string error;

    static constexpr auto members() {
        using record::field;
        return std::tuple{field("data", &Envelope::data), field("success", &Envelope::success),
                          field("error", &Envelope::error, record::Omit::empty)};
    }
};

// The verdict of an envelope: "backend: TEXT", or "backend returned
// success=false" when the backend gave no text.
Status CheckSuccess(bool success, std::string_view error);

// One API call whose answer is decoded into T. JSON values that T keeps
// hold the server's member order. `body` is JSON text, sent as it is. A
// request failure comes back unchanged; an answer that does not fit reads
// "apiclient: decode response: ...".
template <class T>
Result<T> Call(const Context& ctx, apiclient::Client& client, std::string_view method,
               std::string_view path, const std::string* body = nullptr) {
    nlohmann::ordered_json answer;
    QUON_TRY(client.DoJSONText(ctx, method, path, body, &answer));
    return wrap_error(record::decode_as<T>(answer), "apiclient: decode response");
}

// The same with a body built by the command: sent as compact JSON, keys sorted.
template <class T>
Result<T> Call(const Context& ctx, apiclient::Client& client, std::string_view method,
               std::string_view path, const nlohmann::json& body) {
    auto text = QUON_TRY(
        wrap_error(jsonio::encode(body, jsonio::Layout::compact), "apiclient: marshal body"));
    return Call<T>(ctx, client, method, path, &text);
}

template <class T>
Result<T> Get(const Context& ctx, apiclient::Client& client, std::string_view path) {
    return Call<T>(ctx, client, "GET", path);
}

// GETs an enveloped answer and checks its verdict: the data, or the
// backend's refusal.
template <class T>
Result<T> GetData(const Context& ctx, apiclient::Client& client, std::string_view path) {
    auto envelope = QUON_TRY(Get<Envelope<T>>(ctx, client, path));
    QUON_TRY(CheckSuccess(envelope.success, envelope.error));
    return std::move(envelope.data);
}

} // namespace quon::pkg::cmdutil
