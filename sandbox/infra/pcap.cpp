/*
 * Builds a classic pcap file from one call record. signalling lays out the call's SIP messages
 * with timestamps between a fixed node address and a fixed carrier address. Dialog writes each
 * message with headers shared across the call, and frame wraps each message in Ethernet, IPv4 and
 * UDP headers. sip_capture then writes the pcap global header and a record header before each
 * frame. Every value comes from the record or from constants, so one record always yields the same
 * bytes.
 */
#include "sandbox/infra/pcap.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "sandbox/data/calls_data.hpp"
#include "sandbox/infra/bytes.hpp"

namespace quon::sandbox {

namespace {

using nlohmann::ordered_json;

constexpr std::array<std::uint8_t, 4> node_ip = {10, 20, 1, 11};
constexpr std::array<std::uint8_t, 4> carrier_ip = {203, 0, 113, 10};
constexpr std::array<std::uint8_t, 6> node_mac = {0x02, 0x00, 0x5e, 0x00, 0x00, 0x01};
constexpr std::array<std::uint8_t, 6> carrier_mac = {0x02, 0x00, 0x5e, 0x00, 0x00, 0x02};
constexpr const char* node_host = "10.20.1.11";
constexpr const char* carrier_host = "203.0.113.10";

// One SIP message and its sender; from_node picks which addresses and MACs frame puts on each
// side.
struct Packet {
    std::int64_t at_us; // since the epoch
    bool from_node;
    std::string sip;
};

template <std::size_t N>
void put_bytes(std::string& out, const std::array<std::uint8_t, N>& bytes) {
    for (auto b : bytes)
        out.push_back(static_cast<char>(b));
}

std::uint16_t ip_checksum(std::string_view header) {
    std::uint32_t sum = 0;
    // Sums the header as big-endian 16-bit words; the 20-byte IPv4 header leaves no odd byte over.
    for (std::size_t i = 0; i + 1 < header.size(); i += 2) {
        sum +=
            (static_cast<std::uint8_t>(header[i]) << 8) | static_cast<std::uint8_t>(header[i + 1]);
    }
    // Folding the carries back in and then complementing gives the ones'-complement checksum. It
    // is computed with the checksum field at zero and then written into bytes 10 and 11.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Ethernet II + IPv4 + UDP around one SIP message.
std::string frame(const Packet& p, std::uint16_t ip_id) {
    const auto& src = p.from_node ? node_ip : carrier_ip;
    const auto& dst = p.from_node ? carrier_ip : node_ip;
    std::string f;
    // Ethernet puts the destination MAC first, so a frame sent by the node starts with the
    // carrier's MAC.
    put_bytes(f, p.from_node ? carrier_mac : node_mac);
    put_bytes(f, p.from_node ? node_mac : carrier_mac);
    put_be(f, 0x0800, 2);
    std::string ip;
    put_be(ip, 0x45, 1); // IPv4, 20-byte header
    put_be(ip, 0, 1);
    // The total length counts the 20-byte IP header, the 8-byte UDP header and the SIP text.
    put_be(ip, 20 + 8 + p.sip.size(), 2);
    put_be(ip, ip_id, 2);
    put_be(ip, 0x4000, 2); // don't fragment
    put_be(ip, 64, 1);     // TTL
    put_be(ip, 17, 1);     // UDP
    put_be(ip, 0, 2);      // checksum, filled in below
    put_bytes(ip, src);
    put_bytes(ip, dst);
    auto sum = ip_checksum(ip);
    ip[10] = static_cast<char>(sum >> 8);
    ip[11] = static_cast<char>(sum & 0xff);
    f += ip;
    put_be(f, 5060, 2);
    put_be(f, 5060, 2);
    put_be(f, 8 + p.sip.size(), 2);
    put_be(f, 0, 2); // no UDP checksum, allowed over IPv4
    f += p.sip;
    return f;
}

// Digits and dial characters only: the number goes into SIP header lines.
std::string dialled(const ordered_json& call) {
    auto phones = phone_texts(call);
    std::string out;
    // Keeping only letters, digits and + * # keeps CR, LF, spaces and angle brackets out of the
    // header lines; a call with no phone uses "anonymous".
    for (char c : phones.empty() ? std::string("anonymous") : phones.front()) {
        bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '+' || c == '*' || c == '#';
        if (keep) out.push_back(c);
    }
    return out;
}

struct Dialog {
    std::int64_t id;
    std::string number;

    std::string headers(std::string_view method, int cseq, bool to_tag) const {
        // Every message of a call shares the Call-ID and From tag built from the id, so capture
        // tools group them into one dialog; the branch after the z9hG4bK prefix differs by CSeq.
        return fmt::format("Via: SIP/2.0/UDP {}:5060;branch=z9hG4bK-{}-{}\r\n"
                           "From: \"Acme Calls\" <sip:acme@{}>;tag=as{}\r\n"
                           "To: <sip:{}@{}>{}\r\n"
                           "Call-ID: call-{}@{}\r\n"
                           "CSeq: {} {}\r\n",
                           node_host, id, cseq, node_host, id, number, carrier_host,
                           to_tag ? fmt::format(";tag=cr{}", id) : "", id, node_host, cseq, method);
    }

    std::string invite() const {
        auto sdp = fmt::format("v=0\r\no=- {0} {0} IN IP4 {1}\r\ns=Asterisk\r\nc=IN IP4 {1}\r\n"
                               "t=0 0\r\nm=audio 10000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\n"
                               "a=rtpmap:101 telephone-event/8000\r\na=sendrecv\r\n",
                               id, node_host);
        // Content-Length is taken from the SDP just formatted, so editing the SDP text keeps the
        // length correct.
        return fmt::format("INVITE sip:{}@{} SIP/2.0\r\n{}Max-Forwards: 70\r\n"
                           "Contact: <sip:acme@{}:5060>\r\nUser-Agent: Asterisk PBX 20.5.2\r\n"
                           "Content-Type: application/sdp\r\nContent-Length: {}\r\n\r\n{}",
                           number, carrier_host, headers("INVITE", 1, false), node_host, sdp.size(),
                           sdp);
    }

    std::string request(std::string_view method, int cseq) const {
        return fmt::format(
            "{} sip:{}@{} SIP/2.0\r\n{}Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n", method,
            number, carrier_host, headers(method, cseq, true));
    }

    std::string response(std::string_view status, std::string_view method, int cseq,
                         bool to_tag) const {
        return fmt::format("SIP/2.0 {}\r\n{}Content-Length: 0\r\n\r\n", status,
                           headers(method, cseq, to_tag));
    }
};

// The carrier's final answer to a call that was not answered.
std::string_view final_failure(std::string_view status) {
    if (status == "busy") return "486 Busy Here";
    if (status == "rejected") return "603 Decline";
    if (status == "cancelled") return "487 Request Terminated";
    if (status == "no-answer" || status == "no_answer") return "480 Temporarily Unavailable";
    return "503 Service Unavailable";
}

std::vector<Packet> signalling(const ordered_json& call) {
    Dialog d{int_member(call, "id"), dialled(call)};
    auto start = start_time_of(call).value_or(TimePoint{});
    std::int64_t t =
        std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count();
    constexpr std::int64_t second = 1'000'000;
    // Both durations are at least one second, so an absent or zero value still gives a ring time
    // and a talk time.
    auto ringing = std::max<std::int64_t>(int_member(call, "ringing_duration"), 1) * second;
    auto talking = std::max<std::int64_t>(int_member(call, "duration"), 1) * second;
    // Trying follows the INVITE by 40 ms and Ringing comes at 600 ms. With ringing_duration 5 and
    // duration 30, the 200 OK comes at 5 s, the ACK at 5.02 s, the BYE at 35 s and its 200 OK at
    // 35.03 s.
    std::vector<Packet> out = {
        {t, true, d.invite()},
        {t + 40'000, false, d.response("100 Trying", "INVITE", 1, false)},
        {t + 600'000, false, d.response("180 Ringing", "INVITE", 1, true)},
    };
    auto status = text_of(call, "status");
    if (is_answered_status(status)) {
        auto answered = t + ringing;
        out.push_back({answered, false, d.response("200 OK", "INVITE", 1, true)});
        out.push_back({answered + 20'000, true, d.request("ACK", 1)});
        // The BYE opens a new transaction with CSeq 2, while the ACK keeps the INVITE's CSeq 1.
        out.push_back({answered + talking, true, d.request("BYE", 2)});
        out.push_back({answered + talking + 30'000, false, d.response("200 OK", "BYE", 2, true)});
    } else {
        auto ended = t + ringing;
        // An unanswered call ends with the carrier's final error at the ring time, then the node's
        // ACK, still under CSeq 1.
        out.push_back({ended, false, d.response(final_failure(status), "INVITE", 1, true)});
        out.push_back({ended + 20'000, true, d.request("ACK", 1)});
    }
    return out;
}

} // namespace

std::string sip_capture(const ordered_json& call) {
    std::string out;
    put_le(out, 0xa1b2c3d4, 4); // microsecond timestamps, little-endian
    // Format version 2.4, major then minor.
    put_le(out, 2, 2);
    put_le(out, 4, 2);
    put_le(out, 0, 4);     // UTC
    put_le(out, 0, 4);     // accuracy
    put_le(out, 65535, 4); // snapshot length
    put_le(out, 1, 4);     // Ethernet
    // Each frame gets the next IPv4 identification, counting up from 0x1000.
    std::uint16_t ip_id = 0x1000;
    for (const auto& p : signalling(call)) {
        auto f = frame(p, ip_id++);
        // Record header: the timestamp's seconds and microseconds, then the captured and original
        // lengths, which are equal because no frame is cut to the snapshot length.
        put_le(out, static_cast<std::uint64_t>(p.at_us / 1'000'000), 4);
        put_le(out, static_cast<std::uint64_t>(p.at_us % 1'000'000), 4);
        put_le(out, f.size(), 4);
        put_le(out, f.size(), 4);
        out += f;
    }
    return out;
}

} // namespace quon::sandbox
