// The layout of a resource module image: what the resource compiler (rc/) writes, into a
// language module file or into a program as a byte table, and what Resources.cpp reads. All
// numbers are little-endian; every resource's data starts on a 4-byte boundary of the image, so
// that a dialog template handed out by LockResource keeps the alignment its items need.
//
//   header  magic "MVRM", u16 version, u16 entry count, u32 name pool offset, u32 pool bytes
//   entries u32 type, u32 name, u16 language, u16 reserved, u32 data offset, u32 data bytes
//   data    each resource's bytes, in the handset's in-memory layouts
//   pool    the entries' type and name strings, UTF-16 with a terminator
//
// A type or name below 0x10000 is an ordinal; kNamedFlag | offset points into the pool.
#pragma once

#include "platform/win/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::user::resfmt {

constexpr std::uint8_t kMagic[4] = { 'M', 'V', 'R', 'M' };
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kEntryBytes = 20;
constexpr std::uint32_t kNamedFlag = 0x80000000u;
// Larger files are no resource modules of ours.
constexpr std::size_t kMaxImageBytes = 16u * 1024 * 1024;

// Standard type ordinals.
constexpr std::uint16_t kTypeCursor = 1;
constexpr std::uint16_t kTypeBitmap = 2;
constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeMenu = 4;
constexpr std::uint16_t kTypeDialog = 5;
constexpr std::uint16_t kTypeString = 6;
constexpr std::uint16_t kTypeRcData = 10;
constexpr std::uint16_t kTypeGroupIcon = 14;

// A string table block holds 16 strings: block (id >> 4) + 1, slot id & 15. Each slot is a
// length word and that many UTF-16 units; our compiler counts a terminating NUL into the length
// of every present string, so that a pointer into the block is a C string.
constexpr unsigned kStringsPerBlock = 16;

// The shell's menu bar (an RCDATA resource): words menu id, button count, then per button
// image, command, state, style, label string id, 0, sub-menu index (kNoSubMenu for none).
constexpr std::uint16_t kNoSubMenu = 0xFFFF;
constexpr std::uint16_t kNoImage = 0xFFFE;
constexpr std::size_t kMenuBarButtonWords = 7;

// Fields at a place already bounded by the caller.
inline std::uint16_t Read16(const std::uint8_t* p)
{
    return platform::win::Load<std::uint16_t>(p, platform::win::ByteOrder::Little);
}
inline std::uint32_t Read32(const std::uint8_t* p)
{
    return platform::win::Load<std::uint32_t>(p, platform::win::ByteOrder::Little);
}
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    platform::win::ByteWriter(out).U16(static_cast<std::uint16_t>(value & 0xFFFF));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    platform::win::ByteWriter(out).U32(value);
}
inline void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    platform::win::ByteWriter(out).Patch(at, value);
}
inline void PadTo(std::vector<std::uint8_t>& out, std::size_t alignment)
{
    while (out.size() % alignment != 0)
        out.push_back(0);
}

} // namespace platform::user::resfmt
