// One value for each typed entry of the data streams, in their order, with the python struct
// codes and literals that pack the same values: the writer and reader tests share the table.
#pragma once

#include "utils/IIOInterfaces.h"

#include <gtest/gtest.h>

#include <climits>

namespace streamtest {

// struct codes, entry by entry.
inline const char* kStructCodes = "iIfiiIIIIibqQIdBHiih?HiI";
// Each literal must fit its code or struct.pack refuses it: E_INVALIDARG, 0x80070057, goes in as
// the signed -2147024809 for code i. The 24 literals match the 24 codes one to one. With an
// explicit byte order nothing is padded, so they take 93 bytes.
inline const char* kPythonValues
    = "-2, 0x01020304, -0.1, 1, -2147024809, 0xDEADBEEF, 0x1F600, "
      "0x00010002, 0xFFFFFFFF, -2147483648, -128, 0x0102030405060708, "
      "0xFFFFFFFFFFFFFFFE, 1629, 3.141592653589793, 0xFE, 0x0102, 0, 7, -2, "
      "True, 0x20AC, 0x01020304, 0x80000000";

// The calls must stay in table order, because the packed bytes hold no names or type marks. A new
// entry needs the same place in the codes, the literals, PutEveryValue and ExpectEveryValue.
inline void WriteEveryValue(IDataOutputStream& out)
{
    out.WriteLong(-2);
    // Four different bytes make the byte order visible: 04 03 02 01 in little-endian, 01 02 03 04
    // in big-endian.
    out.WriteULong(0x01020304u);
    out.WriteFloat(-0.1f);
    out.WriteBool32(TRUE);
    out.WriteHresult(E_INVALIDARG);
    out.WriteDword(0xDEADBEEFu);
    out.WriteChar32(U'\U0001F600');
    out.WriteHandle32(0x00010002u);
    out.WriteWParam(0xFFFFFFFFu);
    out.WriteLParam(INT_MIN);
    out.WriteChar(static_cast<char>(-128));
    out.WriteInt64(0x0102030405060708LL);
    out.WriteUInt64(0xFFFFFFFFFFFFFFFEULL);
    out.WriteError(1629u);
    out.WriteDouble(3.141592653589793);
    out.WriteUInt8(0xFE);
    out.WriteUShort(0x0102);
    out.WriteCount(0);
    out.WriteIndex(7);
    out.WriteShort(-2);
    // Takes one byte (code ?), while WriteBool32 above takes four (code i).
    out.WriteBool(true);
    out.WriteWChar(u'\u20AC');
    out.WriteInt(0x01020304);
    out.WriteUInt(0x80000000u);
}

// The same values through chained calls, to be held against the same table. The entry that
// WriteUInt8 writes is called PutByte here.
inline void PutEveryValue(IDataOutputStream& out)
{
    out.PutLong(-2)
        .PutULong(0x01020304u)
        .PutFloat(-0.1f)
        .PutBool32(TRUE)
        .PutHresult(E_INVALIDARG)
        .PutDword(0xDEADBEEFu)
        .PutChar32(U'\U0001F600')
        .PutHandle32(0x00010002u)
        .PutWParam(0xFFFFFFFFu)
        .PutLParam(INT_MIN)
        .PutChar(static_cast<char>(-128))
        .PutInt64(0x0102030405060708LL)
        .PutUInt64(0xFFFFFFFFFFFFFFFEULL)
        .PutError(1629u)
        .PutDouble(3.141592653589793)
        .PutByte(0xFE)
        .PutUShort(0x0102)
        .PutCount(0)
        .PutIndex(7)
        .PutShort(-2)
        .PutBool(true)
        .PutWChar(u'\u20AC')
        .PutInt(0x01020304)
        .PutUInt(0x80000000u);
}

// The reads go by position alone: one of the wrong width shifts those after it, so the first
// failure is the one to look at.
inline void ExpectEveryValue(IDataInputStream& in)
{
    EXPECT_EQ(in.ReadLong(), -2);
    EXPECT_EQ(in.ReadULong(), 0x01020304u);
    EXPECT_EQ(in.ReadFloat(), -0.1f);
    EXPECT_EQ(in.ReadBool32(), TRUE);
    EXPECT_EQ(in.ReadHresult(), E_INVALIDARG);
    EXPECT_EQ(in.ReadDword(), 0xDEADBEEFu);
    EXPECT_EQ(in.ReadChar32(), U'\U0001F600');
    EXPECT_EQ(in.ReadHandle32(), 0x00010002u);
    EXPECT_EQ(in.ReadWParam(), 0xFFFFFFFFu);
    EXPECT_EQ(in.ReadLParam(), INT_MIN);
    // Whether plain char is signed depends on the platform; the cast gives the expected byte 0x80
    // the same type as the result.
    EXPECT_EQ(in.ReadChar(), static_cast<char>(-128));
    EXPECT_EQ(in.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(in.ReadUInt64(), 0xFFFFFFFFFFFFFFFEULL);
    EXPECT_EQ(in.ReadError(), 1629u);
    EXPECT_EQ(in.ReadDouble(), 3.141592653589793);
    EXPECT_EQ(in.ReadUInt8(), 0xFE);
    EXPECT_EQ(in.ReadUShort(), 0x0102);
    EXPECT_EQ(in.ReadCount(), 0);
    EXPECT_EQ(in.ReadIndex(), 7);
    EXPECT_EQ(in.ReadShort(), -2);
    EXPECT_EQ(in.ReadBool(), true);
    EXPECT_EQ(in.ReadWChar(), u'\u20AC');
    EXPECT_EQ(in.ReadInt(), 0x01020304);
    EXPECT_EQ(in.ReadUInt(), 0x80000000u);
}

// python bytes of every value, then the texts u"AB", u"", u"€𝄞", "hi", "" (in that order).
inline std::string PythonPackScript(char order)
{
    // The order is '<' or '>' and also picks the UTF-16 encoding. A four-byte count precedes each
    // text: UTF-16 units for the first three, so the third counts 3 (one unit and a surrogate
    // pair), bytes for the last two. The texts add 32 bytes to the 93, so 250 hex digits are
    // printed.
    return std::string("import struct,sys\n") + "o='" + order + "'\n" + "b=struct.pack(o+'"
        + kStructCodes + "', " + kPythonValues + ")\n"
        + "enc='utf-16-le' if o=='<' else 'utf-16-be'\n"
          "for t in ['AB','','\\u20ac\\U0001D11E']:\n"
          "    u=t.encode(enc); b+=struct.pack(o+'i',len(u)//2)+u\n"
          "for t in [b'hi',b'']:\n"
          "    b+=struct.pack(o+'i',len(t))+t\n"
          "print(b.hex())\n";
}

} // namespace streamtest
