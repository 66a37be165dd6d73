#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "sandbox/data/contact_book.hpp"
#include "sandbox/infra/clock.hpp"

namespace quon::sandbox {

struct User {
    std::int64_t id = 0;
    std::string email;
    std::string username;
    std::int64_t org_id = 0;
    std::string role;
};

struct Session {
    std::string id;
    std::vector<std::string> scopes;
    std::string cli_version;
    std::string user_agent;
    std::string ip_address;
    TimePoint created_at;
    std::optional<TimePoint> last_used_at;
    std::optional<TimePoint> expires_at;
    std::optional<TimePoint> revoked_at;
};

// What the consent page was asked for, kept between showing the page and the
// user's click so that the form only has to carry an opaque id.
struct Consent {
    std::string code_challenge;
    std::string redirect_uri;
    std::string scope;
    std::string state;
    std::string cli_version;
    TimePoint created_at;
};

// A one-time authorization code. The session it will create is named at
// approval and comes into being at the exchange.
struct AuthCode {
    std::string code_challenge;
    std::string scope;
    std::string cli_version;
    std::string session_id;
    TimePoint issued_at;
    bool used = false;
};

struct RefreshGrant {
    std::string session_id;
    std::string scope;
};

struct AccessGrant {
    std::string session_id;
    bool forced_expired = false;
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::string> header_names;
    bool authorization = false;
    std::optional<std::string> token_id;
};

struct FaultRule {
    std::string path; // prefix; empty matches every path
    std::string method;
    int status = 0;
    std::optional<std::string> body;
    std::string content_type;
    int delay_ms = 0;
    std::optional<std::size_t> cut_after_bytes;
    bool hang = false;
    int times = 1; // 0 applies to every matching request
};

// A transcript being made again: it completes (or fails once more) after
// `polls_left` more reads.
struct TranscriptJob {
    int polls_left = 0;
    std::string text;
    bool fails = false;
};

// Everything the sandbox knows. `data` holds the seeded resources of the
// endpoint families (campaigns, ...) as the API serves them.
struct State {
    User user;
    std::map<std::string, Session> sessions;
    std::map<std::string, Consent> consents;
    std::map<std::string, AuthCode> codes;
    std::map<std::string, RefreshGrant> refresh_tokens;
    std::map<std::string, AccessGrant> access_tokens; // by jti
    std::deque<RecordedRequest> requests;
    std::vector<FaultRule> faults;
    std::optional<std::string> next_state_override;
    std::map<std::int64_t, TranscriptJob> transcript_jobs; // by call id
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    ContactBook contacts; // filled from data["databases"] on first use
};

// The shared state behind one mutex; handlers run on the server's thread pool.
class Store {
  public:
    explicit Store(State state) : state_(std::move(state)) {}

    template <class F> decltype(auto) with(F&& f) {
        std::lock_guard lock(mu_);
        return f(state_);
    }

  private:
    std::mutex mu_;
    State state_;
};

// Reads the seed file: the demo user, earlier CLI sessions and the resource
// collections, with relative times resolved against `now`.
Result<State> load_seed(const std::string& path, TimePoint now);

} // namespace quon::sandbox
