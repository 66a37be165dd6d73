#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quon::sandbox {

// The SIP packet capture of a call: a classic pcap file (Ethernet, IPv4,
// UDP 5060) holding the call's signalling between our node and the carrier,
// INVITE to BYE for an answered call, INVITE to the final error otherwise.
// Made from the call record alone, so it is the same on every request; it
// opens in Wireshark, tshark and sngrep.
std::string sip_capture(const nlohmann::ordered_json& call);

} // namespace quon::sandbox
