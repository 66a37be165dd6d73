#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <random>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cmd/contacts/import_readers.hpp"
#include "pkg/apiclient/client.hpp"

// Sending the kept contacts of `contacts import` in batches.
namespace quon::cmd::contacts {

// Tries of one batch, the first included.
inline constexpr int kMaxTries = 5;

// The wait before the next try of a batch that failed `failed` times:
// what the server's Retry-After asks for (seconds or an HTTP date) up to a
// minute, else 1 s, 2 s, 4 s, 8 s, each less a random part of up to half,
// so that many clients refused at once do not come back at once.
std::chrono::milliseconds RetryDelay(int failed, std::optional<std::string_view> retry_after,
                                     std::chrono::system_clock::time_point now,
                                     std::mt19937_64& random);

struct UploadPlan {
    std::int64_t database_id = 0;
    std::size_t batch_size = 500;
    // Kept contacts already stored by an earlier run: not sent again, but
    // counted in the progress.
    std::size_t skip = 0;
};

// Posts the contacts after the skipped ones in batches, in file order,
// reporting each batch on `progress`. A batch answered 429 or 503, or whose
// connection could not be made, is tried again (at most kMaxTries tries);
// any other failure ends the upload, since the batch may have been stored.
// `stored` is then the count of contacts stored for certain, skipped ones
// included.
Status Upload(const Context& ctx, pkg::apiclient::Client& client, const ContactList& contacts,
              const UploadPlan& plan, std::ostream& progress, std::size_t& stored);

} // namespace quon::cmd::contacts
