/*
 * Uploads the kept contacts as POST bodies, each a JSON array of up to batch_size contacts. A
 * batch is tried again only when its failure cannot have stored it. tryBatch makes one request and
 * reports success, a failure that may be retried, or a final failure. Upload walks the batches in
 * order, waits RetryDelay between tries using the context's sleep, which can be cut short, and
 * advances stored only after a batch succeeds. RetryDelay prefers the server's Retry-After, capped
 * at a minute, over randomised exponential backoff.
 */
#include "cmd/contacts/import_upload.hpp"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>

#include "pkg/http/retry_after.hpp"
#include "pkg/jsonio/parse.hpp"

namespace quon::cmd::contacts {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstBackoff{1000};
constexpr milliseconds kLongestWait{60'000};

// The answer to an upload is not used, but it must be JSON as any answer.
Status checkAnswer(const std::string& answer) {
    // An empty or all-whitespace answer is accepted. Any other answer must parse as JSON.
    if (answer.find_first_not_of(" \t\r\n") == std::string::npos) return {};
    if (auto v = pkg::jsonio::parse_json_first(answer); !v)
        return fail(v.error().wrap("apiclient: decode response"));
    return {};
}

// One try of a batch: done, or the failure and whether another try is safe.
struct Outcome {
    Status status;
    bool retry = false;
    std::optional<std::string> retry_after;
};

Outcome tryBatch(const Context& ctx, pkg::apiclient::Client& client, const std::string& path,
                 const std::string& body) {
    auto resp = client.DoRaw(ctx, "POST", path, &body);
    if (!resp) {
        // Without a connection nothing was sent; any other failure may have
        // cut the answer of a batch that was stored.
        return {std::unexpected(resp.error()), resp.error().is(ErrorId::not_sent)};
    }
    // A 2xx answer whose body is not JSON still fails. retry stays false then, because the batch
    // may have been stored.
    if (resp->status >= 200 && resp->status <= 299) return {checkAnswer(resp->body)};
    Outcome out{fail(pkg::apiclient::decodeError(resp->status, resp->body))};
    // Of the HTTP errors, only 429 and 503 are retried. Retry-After is kept from any error answer
    // but only matters when retrying.
    out.retry = resp->status == 429 || resp->status == 503;
    if (auto value = resp->header("Retry-After"); !value.empty()) out.retry_after = value;
    return out;
}

} // namespace

milliseconds RetryDelay(int failed, std::optional<std::string_view> retry_after,
                        std::chrono::system_clock::time_point now, std::mt19937_64& random) {
    if (retry_after) {
        // A Retry-After that does not parse falls back to backoff.
        if (auto wait = pkg::http::ParseRetryAfter(*retry_after, now))
            return std::min<milliseconds>(*wait, kLongestWait);
    }
    // With failed = 1 the base wait is 1 s, and with failed = 3 it is 4 s. The exponent is clamped
    // to 0..16 so the shift cannot overflow. The base is then scaled by a random share from 0.5 to
    // 1.0 (4 s times 0.75 is 3 s) and capped at 60 s.
    const auto full = kFirstBackoff * (1 << std::clamp(failed - 1, 0, 16));
    std::uniform_real_distribution<double> share(0.5, 1.0);
    return std::min(kLongestWait, milliseconds(static_cast<std::int64_t>(
                                      static_cast<double>(full.count()) * share(random))));
}

Status Upload(const Context& ctx, pkg::apiclient::Client& client, const ContactList& contacts,
              const UploadPlan& plan, std::ostream& progress, std::size_t& stored) {
    const std::string path = fmt::format("/api/v1/databases/{}/contacts", plan.database_id);
    const std::size_t n = contacts.size();
    // n = 1200, skip = 100 and batch_size = 500 give rest = 1100 and 3 batches: [100,600),
    // [600,1100) and [1100,1200). A skip of at least n gives no batches. batch_size must not be
    // zero.
    const std::size_t rest = n - std::min(plan.skip, n);
    const std::size_t batches = (rest + plan.batch_size - 1) / plan.batch_size;
    std::mt19937_64 random{std::random_device{}()};
    // stored starts at the skipped count, so a failure in the first batch still reports the
    // skipped contacts as stored.
    stored = n - rest;
    for (std::size_t k = 1; k <= batches; ++k) {
        const std::size_t from = stored;
        const std::size_t to = std::min(n, from + plan.batch_size);
        // The body is built once per batch and sent unchanged on every try.
        const std::string body = contacts.array(from, to);
        const auto where = fmt::format("upload batch {}/{}", k, batches);
        for (int tries = 1;; ++tries) {
            auto outcome = tryBatch(ctx, client, path, body);
            if (outcome.status) break;
            // Gives up on a failure that must not be retried, or after try kMaxTries. The error
            // names the batch's position.
            if (!outcome.retry || tries == kMaxTries)
                return fail(outcome.status.error().wrap(where));
            const auto wait =
                RetryDelay(tries, outcome.retry_after, std::chrono::system_clock::now(), random);
            progress << fmt::format("Batch {}/{}: {}; trying again in {:.1f}s (try {} of {})\n", k,
                                    batches, outcome.status.error().message(),
                                    static_cast<double>(wait.count()) / 1000, tries + 1, kMaxTries);
            progress.flush();
            // A sleep cut short ends the upload with the context's error, or a cancel error when
            // the context has none.
            if (!ctx.sleep_for(wait)) return fail(ctx.err().value_or(canceled_error()).wrap(where));
        }
        // The batch counts as stored only after a successful try.
        stored = to;
        progress << fmt::format("Uploaded batch {}/{} ({}/{} contacts)\n", k, batches, to, n);
        progress.flush();
    }
    return {};
}

} // namespace quon::cmd::contacts
