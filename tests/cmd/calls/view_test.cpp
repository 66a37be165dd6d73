/*
 * Tests `calls view`, which fetches one call and prints it either as a labelled sheet or as JSON.
 * kFullCall fills every field so all optional rows appear, and a mostly empty record shows the
 * seven rows that remain. The failure cases cover missing data, backend errors, and bad arguments
 * rejected before any request.
 */
#include "cmd/calls/view.hpp"

#include <gtest/gtest.h>

#include "cmd/calls/calls_fixture.hpp"
#include "support/temp_env.hpp"

namespace quon::cmd::calls {
namespace {

using quon::testing::FakeResponse;
using quon::testing::ScopedEnv;

using ViewTest = CallsTest;

// The start time has fractional seconds and an offset. channel_id is null and extra is an unknown
// key, and both are missing from the JSON output below.
const char* kFullCall = R"({"success": true, "data": {
    "id": 42, "campaign_id": 9, "contact_id": 77, "attempt_number": 2, "status": "answered",
    "channel_id": null, "start_time": "2024-03-07T09:05:00.250+05:30",
    "answer_time": "2024-03-07T09:05:08+05:30", "end_time": "2024-03-07T09:07:13+05:30",
    "duration": 125, "ringing_duration": 8, "cost": 0.0123,
    "hangup_cause": "NORMAL_CLEARING", "hangup_cause_text": "Normal call clearing",
    "is_robot_detected": true, "attributes": {"phone_number": "+442071838750", "b": [1, 2]},
    "recording_path": "/rec/42.mp3", "sip_dump_size": 0, "transcription_status": "completed",
    "sip_dump_status": "ready", "valor_id": 5, "flow_id": "flow-7", "extra": 1}})";

TEST_F(ViewTest, FullSheet) {
    // A UTC zone fixes the local times: 09:05 at +05:30 prints as 03:35.
    ScopedEnv tz("TZ", "UTC");
    server.on("GET", "/api/v1/calls/42", FakeResponse{200, kFullCall});
    auto r = calls({"view", "42"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The phone is grouped for its country, 125 seconds becomes 2m 5s, cost gets a $ sign, and a
    // non-empty recording_path shows as available instead of the path.
    EXPECT_EQ(r.out, "Call: 42\n"
                     "  Phone:             +44 20 7183 8750\n"
                     "  Status:            answered\n"
                     "  Campaign:          #9\n"
                     "  Contact:           77\n"
                     "  Attempt:           2\n"
                     "  Started:           Mar 7 03:35\n"
                     "  Answered:          Mar 7 03:35\n"
                     "  Ended:             Mar 7 03:37\n"
                     "  Duration:          2m 5s\n"
                     "  Ringing:           8s\n"
                     "  Cost:              $0.0123\n"
                     "  Hangup:            NORMAL_CLEARING \u2014 Normal call clearing\n"
                     "  Robot detected:    yes\n"
                     "  Recording:         available\n"
                     "  Transcript:        completed\n"
                     "  SIP dump:          ready\n"
                     "  AI flow:           flow-7\n"
                     "  Valor ID:          5\n");
}

TEST_F(ViewTest, MinimalSheetHasSevenRows) {
    // Every optional field is empty, zero or false.
    server.on("GET", "/api/v1/calls/0", FakeResponse{200, R"({"success": true, "data": {
        "id": 0, "status": "", "ringing_duration": 0, "cost": 0, "is_robot_detected": false,
        "hangup_cause": "", "recording_path": "", "flow_id": ""}})"});
    env.set_stdout_tty(true);
    auto r = calls({"view", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // With a terminal only the header label is bold. Contact and Attempt print 0 while the other
    // empty fields show the dash, and rows such as Ringing, Cost and Hangup are left out.
    EXPECT_EQ(r.out, "\x1b[1mCall:\x1b[0m 0\n"
                     "  Phone:             \u2014\n"
                     "  Status:            \u2014\n"
                     "  Campaign:          \u2014\n"
                     "  Contact:           0\n"
                     "  Attempt:           0\n"
                     "  Started:           \u2014\n"
                     "  Duration:          \u2014\n");
}

TEST_F(ViewTest, JSONIsTheCallAloneInRecordOrder) {
    server.on("GET", "/api/v1/calls/42", FakeResponse{200, kFullCall});
    auto r = calls({"view", "42", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Fields follow the record's own order, which puts sip_dump_status before transcription_status
    // although the body has them the other way round. Attribute keys are sorted, the start time's
    // fraction is shortened to .25, and null and unknown fields are dropped.
    EXPECT_EQ(r.out, R"({
  "id": 42,
  "campaign_id": 9,
  "contact_id": 77,
  "attempt_number": 2,
  "status": "answered",
  "start_time": "2024-03-07T09:05:00.25+05:30",
  "answer_time": "2024-03-07T09:05:08+05:30",
  "end_time": "2024-03-07T09:07:13+05:30",
  "duration": 125,
  "ringing_duration": 8,
  "cost": 0.0123,
  "hangup_cause": "NORMAL_CLEARING",
  "hangup_cause_text": "Normal call clearing",
  "is_robot_detected": true,
  "attributes": {
    "b": [
      1,
      2
    ],
    "phone_number": "+442071838750"
  },
  "recording_path": "/rec/42.mp3",
  "sip_dump_size": 0,
  "sip_dump_status": "ready",
  "transcription_status": "completed",
  "valor_id": 5,
  "flow_id": "flow-7"
}
)");
}

TEST_F(ViewTest, Failures) {
    // A null data object and a bare success=false both read as not found; only an error field
    // yields the backend message.
    struct Case {
        std::string body;
        std::string err;
    } cases[] = {
        {R"({"success": true, "data": null})", "error: call 42 not found\n"},
        {R"({"success": false})", "error: call 42 not found\n"},
        {R"({"success": false, "error": "no such call"})", "error: backend: no such call\n"},
    };
    for (const auto& c : cases) {
        server.on("GET", "/api/v1/calls/42", FakeResponse{200, c.body});
        auto r = calls({"view", "42"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
    }

    // A decimal ID is rejected just like letters, and exactly one argument is accepted.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"view", "abc"},
         "error: invalid call ID \"abc\": strconv.ParseInt: parsing \"abc\": invalid syntax\n"},
        {{"view", "4.2"},
         "error: invalid call ID \"4.2\": strconv.ParseInt: parsing \"4.2\": invalid syntax\n"},
        {{"view"}, "error: accepts 1 arg(s), received 0\n"},
        {{"view", "1", "2"}, "error: accepts 1 arg(s), received 2\n"},
    };
    // The request count taken here shows that none of the bad arguments reached the server.
    const auto before = server.requests().size();
    for (const auto& [args, err] : bad) {
        auto r = calls(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, err);
    }
    EXPECT_EQ(server.requests().size(), before); // no request for a bad id
}

} // namespace
} // namespace quon::cmd::calls
