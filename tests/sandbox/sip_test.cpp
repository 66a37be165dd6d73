/*
 * Checks the SIP capture API: metadata for each call's capture, the pcap file served for download,
 * and refusals for captures that are expired, still processing or absent. sip_start_lines walks
 * the pcap records and checks each frame's Ethernet, IPv4 and UDP headers before returning the
 * first line of each SIP message, so tests compare signalling as plain text. Each test mints its
 * token right after the fixture starts the sandbox.
 */
#include "sandbox_fixture.hpp"

namespace quon::sandbox::testing {
namespace {

using nlohmann::json;

// Little-endian 32-bit read, used for the pcap file and record headers.
std::uint32_t le32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// Big-endian 16-bit read, used for network-order header fields.
std::uint16_t be16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(b[at]) << 8) |
                                      static_cast<std::uint8_t>(b[at + 1]));
}

// The SIP start lines of a pcap file, checking each frame on the way.
std::vector<std::string> sip_start_lines(std::string_view pcap) {
    std::vector<std::string> lines;
    // The pcap global header is 24 bytes: the magic number first and the link type at offset 20.
    EXPECT_EQ(le32(pcap, 0), 0xa1b2c3d4u);
    EXPECT_EQ(le32(pcap, 20), 1u) << "Ethernet";
    std::size_t at = 24;
    while (at < pcap.size()) {
        // Each record header is 16 bytes; the captured length is at offset 8 and the original
        // length at offset 12, which must match since frames are stored whole.
        auto length = le32(pcap, at + 8);
        EXPECT_EQ(le32(pcap, at + 12), length);
        auto frame = pcap.substr(at + 16, length);
        EXPECT_EQ(frame.size(), length) << "record runs past the end";
        // Stops before reading a truncated frame, which would run past the file's end.
        if (frame.size() != length) break;
        EXPECT_EQ(be16(frame, 12), 0x0800) << "IPv4";
        // The IPv4 header is taken as 20 bytes, straight after the 14-byte Ethernet header.
        auto ip = frame.substr(14, 20);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < ip.size(); i += 2)
            sum += be16(ip, i);
        // Folds the carry of the summed 16-bit words into the low half; a header whose checksum is
        // right sums to 0xffff.
        EXPECT_EQ((sum & 0xffff) + (sum >> 16), 0xffffu) << "IP header checksum";
        // For a 500-byte frame, the IP total length is 486 and the UDP length below is 466.
        EXPECT_EQ(be16(ip, 2), length - 14);
        auto udp = frame.substr(34, 8);
        EXPECT_EQ(be16(udp, 0), 5060);
        EXPECT_EQ(be16(udp, 2), 5060);
        EXPECT_EQ(be16(udp, 4), length - 34);
        // The SIP text starts at offset 42, after the 14 Ethernet, 20 IP and 8 UDP header bytes.
        auto sip = frame.substr(42);
        // Keeps only the start line, up to the first CRLF, or the whole payload if there is none.
        lines.emplace_back(sip.substr(0, sip.find("\r\n")));
        // Moves past the record header and frame to the next record.
        at += 16 + length;
    }
    return lines;
}

class SandboxSipTest : public SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        token = mint()["access_token"].get<std::string>();
    }
    std::string token;
};

TEST_F(SandboxSipTest, MetadataDescribesTheFileServed) {
    auto r = get("/api/v1/calls/1005/sip-dump", token);
    ASSERT_EQ(r->status, 200);
    auto info = body(r)["data"];
    auto file = get("/api/v1/calls/1005/sip-dump/download", token);
    ASSERT_EQ(file->status, 200);
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/vnd.tcpdump.pcap");
    EXPECT_EQ(info["call_id"], 1005);
    EXPECT_EQ(info["status"], "available");
    EXPECT_EQ(info["file_path"], "sip/1005.pcap");
    // The reported size must equal the bytes actually downloaded.
    EXPECT_EQ(info["file_size"], file->body.size());
    EXPECT_TRUE(info["file_size_human"].get<std::string>().ends_with(" KB"));
    EXPECT_EQ(info["download_url"], sandbox_->base_url() + "/api/v1/calls/1005/sip-dump/download");
    // Both stamps share one format, so comparing the strings orders them in time.
    EXPECT_LT(info["created_at"].get<std::string>(), info["expires_at"].get<std::string>());
    EXPECT_EQ(body(get("/api/v1/calls/1005", token))["data"]["sip_dump_size"], file->body.size());

    auto none = get("/api/v1/calls/1013/sip-dump", token);
    // A call with no capture still answers with success and a null data member, not a 404.
    EXPECT_EQ(body(none), (json{{"success", true}, {"data", nullptr}}));
    auto processing = body(get("/api/v1/calls/1019/sip-dump", token))["data"];
    // A capture still being made reports zero size and an empty creation time.
    EXPECT_EQ(processing["file_size"], 0);
    EXPECT_EQ(processing["created_at"], "");
    EXPECT_EQ(get("/api/v1/calls/4242/sip-dump", token)->status, 404);
}

TEST_F(SandboxSipTest, CaptureHoldsTheCallsSignalling) {
    auto answered = get("/api/v1/calls/1005/sip-dump/download", token);
    EXPECT_EQ(
        sip_start_lines(answered->body),
        (std::vector<std::string>{"INVITE sip:+61293744000@203.0.113.10 SIP/2.0",
                                  "SIP/2.0 100 Trying", "SIP/2.0 180 Ringing", "SIP/2.0 200 OK",
                                  "ACK sip:+61293744000@203.0.113.10 SIP/2.0",
                                  "BYE sip:+61293744000@203.0.113.10 SIP/2.0", "SIP/2.0 200 OK"}));
    auto rejected = get("/api/v1/calls/1007/sip-dump/download", token);
    // For the rejected call the fourth message is the final decline that stands in place of 200
    // OK.
    EXPECT_EQ(sip_start_lines(rejected->body).at(3), "SIP/2.0 603 Decline");
    // Downloads repeat byte for byte.
    EXPECT_EQ(get("/api/v1/calls/1005/sip-dump/download", token)->body, answered->body);
}

TEST_F(SandboxSipTest, DownloadRefusals) {
    // Each refusal has its own status, and every one carries an error string in the body.
    for (auto [path, status] : std::vector<std::pair<std::string, int>>{
             {"/api/v1/calls/1003/sip-dump/download", 410}, // expired
             {"/api/v1/calls/1019/sip-dump/download", 409}, // still processing
             {"/api/v1/calls/1013/sip-dump/download", 404}, // none
             {"/api/v1/calls/4242/sip-dump/download", 404},
         }) {
        auto r = get(path, token);
        EXPECT_EQ(r->status, status) << path;
        EXPECT_TRUE(body(r)["error"].is_string()) << path;
    }
}

} // namespace
} // namespace quon::sandbox::testing
