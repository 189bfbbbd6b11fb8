#pragma once
// Voice packets: one binary WebSocket frame each, carrying one 20 ms Opus frame. Big-endian.
//
//   outgoing (8-byte header):  kind=1 | flags | seq u16 | ms u32 | payload
//   incoming (18-byte header): kind=1 | flags | seq u16 | ms u32 | volume u8 | pan i8 | sender u64 | payload
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

inline constexpr std::uint8_t FLAG_FRIENDS = 0x01;
inline constexpr std::uint8_t FLAG_END = 0x02;

inline constexpr std::size_t kOutgoingHeaderBytes = 8;
inline constexpr std::size_t kIncomingHeaderBytes = 18;
inline constexpr std::size_t kMaxIncomingPacketBytes = 1500;

// One outgoing packet, allocated at its exact size.
std::vector<std::uint8_t> make_voice_packet(std::uint8_t flags, std::uint16_t seq, std::uint32_t ms,
                                            std::span<const std::uint8_t> payload);

struct IncomingPacket {
    std::uint8_t flags;
    std::uint16_t seq;
    std::uint8_t volume;  // 0 silent .. 255 full
    std::int8_t pan;      // negative left, positive right
    std::uint64_t sender;
    std::span<const std::uint8_t> payload;  // into the packet's bytes

    bool end() const { return (flags & FLAG_END) != 0; }
};

// The fields of a server packet: 18 to 1500 bytes with kind 1, else none.
std::optional<IncomingPacket> read_incoming_packet(std::span<const std::uint8_t> bytes);

}  // namespace orvane
