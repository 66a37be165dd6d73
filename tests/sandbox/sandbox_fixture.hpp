#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sandbox/infra/crypto.hpp"
#include "sandbox/infra/server.hpp"

namespace quon::sandbox::testing {

// A quiet in-process sandbox on an OS-chosen port, with a client for it.
class SandboxTest : public ::testing::Test {
  protected:
    void SetUp() override { start(Options{}); }

    void start(Options options) {
        options.quiet = true;
        auto sb = Sandbox::start(std::move(options));
        ASSERT_TRUE(sb) << sb.error().message();
        sandbox_ = std::move(*sb);
        client_ = std::make_unique<httplib::Client>(sandbox_->base_url());
        client_->set_read_timeout(5, 0);
        // Paths go out exactly as written, "+" included, as curl sends them.
        client_->set_url_encode(false);
    }

    httplib::Client& client() { return *client_; }

    static nlohmann::json body(const httplib::Result& r) {
        return nlohmann::json::parse(r->body, nullptr, false);
    }

    nlohmann::json post_json(const std::string& path, const nlohmann::json& payload) {
        auto r = client().Post(path, payload.dump(), "application/json");
        EXPECT_TRUE(r) << path;
        return r ? body(r) : nlohmann::json();
    }

    // A token pair minted through the control surface.
    nlohmann::json mint(const nlohmann::json& request = nlohmann::json::object()) {
        return post_json("/__sandbox/tokens", request);
    }

    // The payload of a JWT, read without checking it.
    static nlohmann::json claims_of(const std::string& token) {
        auto first = token.find('.');
        auto second = token.find('.', first + 1);
        auto bytes = base64url_decode(token.substr(first + 1, second - first - 1));
        return bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
    }

    static httplib::Headers bearer(const std::string& token) {
        return {{"Authorization", "Bearer " + token}};
    }

    httplib::Result get(const std::string& path, const std::string& token) {
        return client().Get(path, bearer(token));
    }

    std::unique_ptr<Sandbox> sandbox_;
    std::unique_ptr<httplib::Client> client_;
};

} // namespace quon::sandbox::testing
