/*
 * Writes and reads the fixed binary voice headers one byte at a time with shifts, so the host's
 * own byte order does not matter.
 */
#include "voice/packet.hpp"

namespace orvane {

std::vector<std::uint8_t> make_voice_packet(std::uint8_t flags, std::uint16_t seq, std::uint32_t ms,
                                            std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(kOutgoingHeaderBytes + payload.size());
    out.push_back(1);
    out.push_back(flags);
    out.push_back(static_cast<std::uint8_t>(seq >> 8));
    // The cast keeps the low byte, so seq 0x1234 goes out as 0x12, 0x34.
    out.push_back(static_cast<std::uint8_t>(seq));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(ms >> shift));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::optional<IncomingPacket> read_incoming_packet(std::span<const std::uint8_t> b) {
    // The size test comes first, so b[0] to b[17] exist below; exactly 18 bytes is valid and gives
    // an empty payload.
    if (b.size() < kIncomingHeaderBytes || b.size() > kMaxIncomingPacketBytes || b[0] != 1) return std::nullopt;
    std::uint64_t sender = 0;
    for (std::size_t i = 10; i < 18; ++i) sender = (sender << 8) | b[i];
    return IncomingPacket{
        .flags = b[1],
        .seq = static_cast<std::uint16_t>((b[2] << 8) | b[3]),
        .volume = b[8],
        .pan = static_cast<std::int8_t>(b[9]),
        .sender = sender,
        .payload = b.subspan(kIncomingHeaderBytes),
    };
}

}  // namespace orvane
