/*
 * Tests the D-Bus wire format: Encode and MessageLength against a Hello call laid out by hand,
 * ParseMessage on a big-endian error reply and on a set of damaged messages, and Writer and Reader
 * on a round trip of nested values. Each damaged message must fail with "malformed D-Bus message:
 * " followed by one specific reason, compared as full text.
 */
#include "pkg/tokenstore/dbus_wire.hpp"

#include <gtest/gtest.h>

#include "pkg/tokenstore/bus.hpp"

namespace quon::pkg::tokenstore::dbus {
namespace {

using namespace std::string_literals;

// The bus's Hello as the protocol lays it out: fixed header, then the PATH,
// DESTINATION, INTERFACE and MEMBER fields, each 8-aligned, padded to 8.
TEST(DBusWireTest, EncodesAMethodCallByteForByte) {
    const std::string want = "l\x01\x00\x01"
                             "\x00\x00\x00\x00"
                             "\x01\x00\x00\x00"
                             "\x6e\x00\x00\x00"
                             "\x01\x01o\x00"
                             "\x15\x00\x00\x00/org/freedesktop/DBus\x00\x00\x00"
                             "\x06\x01s\x00"
                             "\x14\x00\x00\x00org.freedesktop.DBus\x00\x00\x00\x00"
                             "\x02\x01s\x00"
                             "\x14\x00\x00\x00org.freedesktop.DBus\x00\x00\x00\x00"
                             "\x03\x01s\x00"
                             "\x05\x00\x00\x00Hello\x00\x00\x00"s;
    // The final argument, 1, is the message serial.
    const auto got = Encode(
        Method("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello"),
        1);
    EXPECT_EQ(got, want);
    // An encoded message must report its own full length, padding included.
    EXPECT_EQ(MessageLength(got).value(), got.size());
}

// An error reply written big-endian, with a header field of a type this
// client does not know to skip.
TEST(DBusWireTest, ReadsABigEndianErrorReply) {
    const std::string bytes = "B\x03\x01\x01"
                              "\x00\x00\x00\x11"
                              "\x00\x00\x00\x07"
                              "\x00\x00\x00\x37"
                              "\x05\x01u\x00\x00\x00\x00\x02"
                              "\xc8\x05(yas)\x00"
                              "\x09\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00\x01x\x00\x00\x00"
                              "\x04\x01s\x00\x00\x00\x00\x06x.Gone\x00\x00"
                              "\x08\x01g\x00\x01s\x00\x00"
                              "\x00\x00\x00\x0cno such item\x00"s;
    // The field of unknown code is skipped by its signature, so the fields after it still parse
    // and give reply_serial, error_name and signature.
    auto m = ParseMessage(bytes);
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->type, MessageType::error);
    EXPECT_EQ(m->serial, 7u);
    EXPECT_EQ(m->reply_serial, 2u);
    EXPECT_EQ(m->error_name, "x.Gone");
    EXPECT_EQ(m->signature, "s");
    // The body reader keeps the message's byte order, so the big-endian string length reads
    // correctly.
    auto body = m->bodyReader();
    EXPECT_EQ(body.string().value(), "no such item");
}

// What the keyring writes, read back value by value: every alignment the
// writer chose is the one a reader expects.
TEST(DBusWireTest, WhatIsWrittenReadsBack) {
    Writer w;
    // openArray takes the element alignment, 8 for dict entries and structs, and returns a mark
    // that closeArray takes so the array's length can be filled in once its contents are written.
    const auto props = w.openArray(8);
    w.openStruct();
    w.string("Label");
    // variant writes only the signature; the value written next is its content.
    w.variant("s");
    w.string("Password");
    w.openStruct();
    w.string("Attributes");
    w.variant("a{ss}");
    const auto attrs = w.openArray(8);
    w.openStruct();
    w.string("service");
    w.string("quon-cli");
    w.closeArray(attrs);
    w.closeArray(props);
    w.openStruct();
    w.string("/session/1");
    w.bytes(std::vector<std::uint8_t>{1, 2, 3});
    // An empty byte array still writes its length, so the reader must find it as a separate, empty
    // value.
    w.bytes(std::vector<std::uint8_t>{});
    w.string("text/plain");
    w.boolean(true);

    Reader r(w.data(), false);
    // skip walks a whole a{sv} by its signature; landing exactly on the next struct shows every
    // length and padding sits where a reader looks for it.
    ASSERT_TRUE(r.skip("a{sv}"));
    ASSERT_TRUE(r.openStruct());
    EXPECT_EQ(r.string().value(), "/session/1");
    EXPECT_EQ(r.bytes().value().size(), 3u);
    EXPECT_TRUE(r.bytes().value().empty());
    EXPECT_EQ(r.string().value(), "text/plain");
    EXPECT_EQ(r.boolean().value(), true);
    // The reader ends exactly at the writer's last byte, so no padding follows the final boolean.
    EXPECT_EQ(r.position(), w.data().size());
    EXPECT_FALSE(r.byte()); // nothing more
}

TEST(DBusWireTest, RefusesMalformedMessages) {
    // A small valid call serves as the base; with() overwrites bytes at an offset and keeps the
    // length.
    const std::string hello = Encode(Method("d", "/p", "i", "m"), 1);
    auto with = [&](std::size_t at, std::string_view bytes) {
        std::string m = hello;
        m.replace(at, bytes.size(), bytes);
        return m;
    };
    // A field of code 200 whose variant nests past the protocol's depth.
    std::string deep = "l\x02\x01\x01\x00\x00\x00\x00\x01\x00\x00\x00"s;
    // Code 200 is not a field this client knows, so parsing has to descend into its variant to
    // skip it.
    std::string field = "\xc8\x01v\x00"s;
    // Each repetition nests one more variant inside the last: 71 in all before the final byte
    // value.
    for (int i = 0; i < 70; ++i)
        field += "\x01v\x00"s;
    field += "\x01y\x00\x07"s;
    deep += std::string("\x00\x00\x00\x00", 4);
    // Offset 12 holds the header fields' length, set once the field is built; it fits in one byte
    // because the field is 4 + 70 * 3 + 4 = 218 bytes.
    deep[12] = static_cast<char>(field.size());
    deep += field;
    // Rounds up to a multiple of 8, as a header must end: 16 + 218 = 234 becomes 240.
    deep.resize((deep.size() + 7) / 8 * 8, '\0');

    // Offsets follow hello's layout: 0 byte order, 3 version, 8 serial, 12 header fields' length,
    // 16 the first field's code, 20 the path's length, 26 the byte after the two-character path.
    const std::pair<std::string, std::string> cases[] = {
        {hello.substr(0, 15), "truncated"},
        {with(0, "X"), "an unknown byte order"},
        {with(3, "\x02"), "an unknown protocol version"},
        {with(12, "\xff\xff\xff\x7f"), "header fields longer than 64 MiB"},
        {hello.substr(0, hello.size() - 8), "truncated"},
        {with(8, "\x00"s), "serial 0"},
        {with(20, "\x40"), "truncated"}, // the path's length
        {with(26, "x"), "a string without its terminating NUL"},
        {with(16, "\x05"), "a header field of the wrong type"},
        {with(16, "\xc8\x01z"), "an unknown type"},
        {deep, "values nested too deep"},
    };
    for (const auto& [bytes, want] : cases) {
        auto m = ParseMessage(bytes);
        ASSERT_FALSE(m) << want;
        EXPECT_EQ(m.error().message(), "malformed D-Bus message: " + want);
    }
}

} // namespace
} // namespace quon::pkg::tokenstore::dbus
