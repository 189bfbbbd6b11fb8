/*
 * Checks both directions of the voice packet format byte by byte. Outgoing packets are an 8-byte
 * header and the payload; incoming ones carry volume, pan and sender between the two, so their
 * payload starts at byte 18. Multi-byte numbers are big-endian.
 */
#include "voice/packet.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(VoicePacket, OutgoingHeaderIsBigEndianWithThePayloadUnchanged) {
    Bytes payload(60);
    // Neighbouring bytes differ, so a payload shifted or cut by one byte would not compare equal.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const auto packet = make_voice_packet(FLAG_FRIENDS, 0x1234, 0xA1B2C3D4, payload);
    ASSERT_EQ(packet.size(), 68u);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 8), (Bytes{1, 1, 0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(Bytes(packet.begin() + 8, packet.end()), payload);

    // The flags combine as bits, 1 | 2 = 3, and an empty payload leaves the bare header.
    EXPECT_EQ(make_voice_packet(FLAG_FRIENDS | FLAG_END, 65535, 0, {}), (Bytes{1, 3, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(make_voice_packet(FLAG_END, 0, 7, {}), (Bytes{1, 2, 0, 0, 0, 0, 0, 7}));
}

Bytes incoming(std::size_t size, std::uint8_t kind = 1) {
    Bytes b(size, 0);
    if (!b.empty()) b[0] = kind;
    return b;
}

TEST(VoicePacket, IncomingAcceptsOnly18To1500BytesOfKindOne) {
    // Both limits are inclusive. 18 bytes are 8 of header, 1 of volume, 1 of pan and 8 of sender,
    // so a packet with no payload is still accepted.
    const struct {
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {incoming(17), false},   {incoming(18), true},     {incoming(1500), true},
        {incoming(1501), false}, {incoming(18, 0), false}, {incoming(100, 2), false},
        {Bytes{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_incoming_packet(c.bytes).has_value(), c.accepted) << c.bytes.size();
    }
}

TEST(VoicePacket, IncomingFieldsAreTakenFromTheirOffsets) {
    // Sender bytes 1 and 2 at the low end give 1 * 256 + 2 = 258, and pan 0x80 is read as signed,
    // -128.
    Bytes b{1, 0xFD, 0xAB, 0xCD, 9, 9, 9, 9, 200, 0x80, 0, 0, 0, 0, 0, 0, 1, 2, 0xEE, 0xFF};
    const auto p = read_incoming_packet(b);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->seq, 0xABCD);
    EXPECT_EQ(p->volume, 200);
    EXPECT_EQ(p->pan, -128);
    EXPECT_EQ(p->sender, 258u);
    EXPECT_FALSE(p->end());  // 0xFD: bit 1 clear, every other bit ignored
    EXPECT_EQ(Bytes(p->payload.begin(), p->payload.end()), (Bytes{0xEE, 0xFF}));

    // Bytes 4 to 7 and bit 0 change nothing.
    Bytes other = b;
    other[1] = 0x02;
    std::fill(other.begin() + 4, other.begin() + 8, 0);
    const auto q = read_incoming_packet(other);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->end());
    EXPECT_EQ(q->sender, p->sender);
    EXPECT_EQ(q->seq, p->seq);
}

}  // namespace
}  // namespace orvane
