// The bytecodes the interpreter runs, named once: MIVREL_OPCODES(X) calls X(name, value) for
// each, so the enumeration and the interpreter's dispatch table come from the same list.
#pragma once

#include <cstdint>

namespace platform::vm {

// The table keeps its columns, which the formatter would fold.
// clang-format off
#define MIVREL_OPCODES(X)                                                                          \
    X(Nop, 0x00) X(AconstNull, 0x01) X(IconstM1, 0x02) X(Iconst0, 0x03) X(Iconst1, 0x04)           \
    X(Iconst2, 0x05) X(Iconst3, 0x06) X(Iconst4, 0x07) X(Iconst5, 0x08) X(Lconst0, 0x09)           \
    X(Lconst1, 0x0a) X(Fconst0, 0x0b) X(Fconst1, 0x0c) X(Fconst2, 0x0d) X(Dconst0, 0x0e)           \
    X(Dconst1, 0x0f) X(Bipush, 0x10) X(Sipush, 0x11) X(Ldc, 0x12) X(LdcW, 0x13) X(Ldc2W, 0x14)     \
    X(Iload, 0x15) X(Lload, 0x16) X(Fload, 0x17) X(Dload, 0x18) X(Aload, 0x19) X(Iload0, 0x1a)     \
    X(Iload1, 0x1b) X(Iload2, 0x1c) X(Iload3, 0x1d) X(Lload0, 0x1e) X(Lload1, 0x1f)                \
    X(Lload2, 0x20) X(Lload3, 0x21) X(Fload0, 0x22) X(Fload1, 0x23) X(Fload2, 0x24)                \
    X(Fload3, 0x25) X(Dload0, 0x26) X(Dload1, 0x27) X(Dload2, 0x28) X(Dload3, 0x29)                \
    X(Aload0, 0x2a) X(Aload1, 0x2b) X(Aload2, 0x2c) X(Aload3, 0x2d) X(Iaload, 0x2e)                \
    X(Laload, 0x2f) X(Faload, 0x30) X(Daload, 0x31) X(Aaload, 0x32) X(Baload, 0x33)                \
    X(Caload, 0x34) X(Saload, 0x35) X(Istore, 0x36) X(Lstore, 0x37) X(Fstore, 0x38)                \
    X(Dstore, 0x39) X(Astore, 0x3a) X(Istore0, 0x3b) X(Istore1, 0x3c) X(Istore2, 0x3d)             \
    X(Istore3, 0x3e) X(Lstore0, 0x3f) X(Lstore1, 0x40) X(Lstore2, 0x41) X(Lstore3, 0x42)           \
    X(Fstore0, 0x43) X(Fstore1, 0x44) X(Fstore2, 0x45) X(Fstore3, 0x46) X(Dstore0, 0x47)           \
    X(Dstore1, 0x48) X(Dstore2, 0x49) X(Dstore3, 0x4a) X(Astore0, 0x4b) X(Astore1, 0x4c)           \
    X(Astore2, 0x4d) X(Astore3, 0x4e) X(Iastore, 0x4f) X(Lastore, 0x50) X(Fastore, 0x51)           \
    X(Dastore, 0x52) X(Aastore, 0x53) X(Bastore, 0x54) X(Castore, 0x55) X(Sastore, 0x56)           \
    X(Pop, 0x57) X(Pop2, 0x58) X(Dup, 0x59) X(DupX1, 0x5a) X(DupX2, 0x5b) X(Dup2, 0x5c)            \
    X(Dup2X1, 0x5d) X(Dup2X2, 0x5e) X(Swap, 0x5f) X(Iadd, 0x60) X(Ladd, 0x61) X(Fadd, 0x62)        \
    X(Dadd, 0x63) X(Isub, 0x64) X(Lsub, 0x65) X(Fsub, 0x66) X(Dsub, 0x67) X(Imul, 0x68)            \
    X(Lmul, 0x69) X(Fmul, 0x6a) X(Dmul, 0x6b) X(Idiv, 0x6c) X(Ldiv, 0x6d) X(Fdiv, 0x6e)            \
    X(Ddiv, 0x6f) X(Irem, 0x70) X(Lrem, 0x71) X(Frem, 0x72) X(Drem, 0x73) X(Ineg, 0x74)            \
    X(Lneg, 0x75) X(Fneg, 0x76) X(Dneg, 0x77) X(Ishl, 0x78) X(Lshl, 0x79) X(Ishr, 0x7a)            \
    X(Lshr, 0x7b) X(Iushr, 0x7c) X(Lushr, 0x7d) X(Iand, 0x7e) X(Land, 0x7f) X(Ior, 0x80)           \
    X(Lor, 0x81) X(Ixor, 0x82) X(Lxor, 0x83) X(Iinc, 0x84) X(I2l, 0x85) X(I2f, 0x86)               \
    X(I2d, 0x87) X(L2i, 0x88) X(L2f, 0x89) X(L2d, 0x8a) X(F2i, 0x8b) X(F2l, 0x8c) X(F2d, 0x8d)     \
    X(D2i, 0x8e) X(D2l, 0x8f) X(D2f, 0x90) X(I2b, 0x91) X(I2c, 0x92) X(I2s, 0x93) X(Lcmp, 0x94)    \
    X(Fcmpl, 0x95) X(Fcmpg, 0x96) X(Dcmpl, 0x97) X(Dcmpg, 0x98) X(Ifeq, 0x99) X(Ifne, 0x9a)        \
    X(Iflt, 0x9b) X(Ifge, 0x9c) X(Ifgt, 0x9d) X(Ifle, 0x9e) X(IfIcmpeq, 0x9f) X(IfIcmpne, 0xa0)    \
    X(IfIcmplt, 0xa1) X(IfIcmpge, 0xa2) X(IfIcmpgt, 0xa3) X(IfIcmple, 0xa4) X(IfAcmpeq, 0xa5)      \
    X(IfAcmpne, 0xa6) X(Goto, 0xa7) X(Jsr, 0xa8) X(Ret, 0xa9) X(Tableswitch, 0xaa)                 \
    X(Lookupswitch, 0xab) X(Ireturn, 0xac) X(Lreturn, 0xad) X(Freturn, 0xae) X(Dreturn, 0xaf)      \
    X(Areturn, 0xb0) X(Return, 0xb1) X(Getstatic, 0xb2) X(Putstatic, 0xb3) X(Getfield, 0xb4)       \
    X(Putfield, 0xb5) X(Invokevirtual, 0xb6) X(Invokespecial, 0xb7) X(Invokestatic, 0xb8)          \
    X(Invokeinterface, 0xb9) X(New, 0xbb) X(Newarray, 0xbc) X(Anewarray, 0xbd)                     \
    X(Arraylength, 0xbe) X(Athrow, 0xbf) X(Checkcast, 0xc0) X(Instanceof, 0xc1)                    \
    X(Monitorenter, 0xc2) X(Monitorexit, 0xc3) X(Wide, 0xc4) X(Multianewarray, 0xc5)               \
    X(Ifnull, 0xc6) X(Ifnonnull, 0xc7) X(GotoW, 0xc8) X(JsrW, 0xc9)

// Fused forms the interpreter writes over a class's own code (never the ROM's) once it is
// checked, before any of it runs: each stands for a run of two or three instructions with
// none of the later ones a jump target, keeps the run's length (the digit), and reads its
// locals from the bytes after it. Numbers no class file uses.
#define MIVREL_QUICK_OPCODES(X)                                                                    \
    X(QuickIaloadIastore2, 0xcb) X(QuickIloadIastore2, 0xcc) X(QuickIloadIastore3, 0xcd)           \
    X(QuickDloadDmul2, 0xce) X(QuickDloadDmul3, 0xcf)                                              \
    X(QuickAloadDup2, 0xfc) X(QuickAloadDup3, 0xfd)                                                \
    X(QuickIloadIload3, 0xd0) X(QuickIloadIload4, 0xd1)                                            \
    X(QuickAloadIload3, 0xd2) X(QuickAloadIload4, 0xd3)                                            \
    X(QuickIaload3, 0xd4) X(QuickIaload4, 0xd5) X(QuickIaload5, 0xd6)                              \
    X(QuickBaload3, 0xd7) X(QuickBaload4, 0xd8) X(QuickBaload5, 0xd9)                              \
    X(QuickLloadL2i2, 0xda) X(QuickLloadL2i3, 0xdb)                                                \
    X(QuickAloadLloadL2i3, 0xdc) X(QuickAloadLloadL2i4, 0xdd) X(QuickAloadLloadL2i5, 0xde)         \
    X(QuickIloadI2l2, 0xdf) X(QuickIloadI2l3, 0xe0)                                                \
    X(QuickLloadLloadLadd3, 0xe1) X(QuickLloadLloadLadd4, 0xe2) X(QuickLloadLloadLadd5, 0xe3)      \
    X(QuickIloadIadd2, 0xe4) X(QuickIloadIadd3, 0xe5)                                              \
    X(QuickIloadIsub2, 0xe6) X(QuickIloadIsub3, 0xe7)                                              \
    X(QuickIfIcmpge5, 0xed) X(QuickIfIcmpge6, 0xee) X(QuickIfIcmpge7, 0xef)                        \
    X(QuickIfIcmpgt5, 0xf0) X(QuickIfIcmpgt6, 0xf1) X(QuickIfIcmpgt7, 0xf2)                        \
    X(QuickIfIcmplt5, 0xf3) X(QuickIfIcmplt6, 0xf4) X(QuickIfIcmplt7, 0xf5)                        \
    X(QuickIfIcmple5, 0xf6) X(QuickIfIcmple6, 0xf7) X(QuickIfIcmple7, 0xf8)                        \
    X(QuickDloadDloadDmul3, 0xf9) X(QuickDloadDloadDmul4, 0xfa) X(QuickDloadDloadDmul5, 0xfb)      \
    X(QuickLcmpIfge4, 0xfe) X(QuickLcmpIfgt4, 0xff)
// The escape of further fused forms, written over a class's own code like those above: the byte
// after it names the variant, so families fit behind one number (one no class file uses). Each
// variant keeps its run's length and none of the run's later instructions is a jump target.
#define MIVREL_ESCAPE_OPCODES(X) X(QuickEscape, 0xca)
enum FusedVariant : std::uint8_t {
    // Before the field is resolved, its constant's index where the getfield had it:
    kFuseAloadGetfield, // aload n, getfield: [escape][variant][n][index]
    kFuseAload0Getfield, // aload_0..3, getfield: [escape][variant + local][index]
    kFuseAloadGetfieldDmul = kFuseAload0Getfield + 4, // ..., dmul: the top times the field
    // aload n, getfield, aload m, getfield of doubles, dsub: one field less the other (the
    // second load and getfield stay as written, and run as plain code while they must)
    kFuseAloadGetfieldAloadGetfieldDsub,
    // Once resolved, the field's byte offset in place of the index, and its kind in the variant:
    kFuseAloadWord, // int, float
    kFuseAloadPair = kFuseAloadWord + 5, // long, double
    kFuseAloadRef = kFuseAloadPair + 5, // each of the three for aload n, then aload_0..3
    kFuseAloadDmulAt = kFuseAloadRef + 5,
    kFuseAloadDsubAt,
    // aload a, iload i, iconst_k, bastore or iastore, of 5 or 6 bytes: [escape][variant][a][i][k]
    kFuseByteConstant5,
    kFuseByteConstant6,
    kFuseIntConstant5,
    kFuseIntConstant6,
    // iload a, iload b, iadd or isub, istore c, of 5 to 7 bytes: [escape][variant][a][b][c]
    kFuseLocalsAdd5,
    kFuseLocalsSub5 = kFuseLocalsAdd5 + 3,
    // an int element moved, dst[i] = src[j]: aload, iload, aload, iload, iaload, iastore, of 6
    // to 10 bytes, [escape][variant][dst][i][src][j]; and dst[i] = src[j - k], of 8 to 13 bytes,
    // [escape][variant][dst][i][src][j][k]
    kFuseMove6 = kFuseLocalsSub5 + 3,
    kFuseMoveLess8 = kFuseMove6 + 5,
    // dst[i - j] = v: aload, iload, iload, isub, iload, iastore, of 6 to 10 bytes,
    // [escape][variant][dst][i][j][v]
    kFuseStoreLess6 = kFuseMoveLess8 + 6,
    // aload a, lload i, l2i, iconst_k, bastore or iastore, of 5 to 7 bytes:
    // [escape][variant][a][i][k]
    kFuseByteConstantLong5 = kFuseStoreLess6 + 5,
    kFuseIntConstantLong5 = kFuseByteConstantLong5 + 3,
    // lload a, lload b, ladd, lstore c, of 5 to 7 bytes: [escape][variant][a][b][c]
    kFuseLongLocalsAdd5 = kFuseIntConstantLong5 + 3,
    // a loop's test of a long local against a widened int local: lload a, iload b, i2l, lcmp,
    // ifgt, ifge, iflt or ifle, of 7 to 9 bytes: [escape][variant][a][b][jump from the run's
    // start][the run's length]
    kFuseLongTestGt = kFuseLongLocalsAdd5 + 3,
    kFuseLongTestGe,
    kFuseLongTestLt,
    kFuseLongTestLe,
    kFuseVariantCount,
};
// A resolved instance field of a class's own code, written over its getfield or putfield at the
// first run: the field's byte offset in place of the constant's index.
#define MIVREL_FIELD_OPCODES(X)                                                                    \
    X(QuickGetfieldWord, 0xe8) X(QuickGetfieldRef, 0xe9) X(QuickGetfieldPair, 0xea)                \
    X(QuickPutfieldWord, 0xeb) X(QuickPutfieldPair, 0xec)

enum Opcode : std::uint8_t {
#define MIVREL_OPCODE_ENUM(name, value) k##name = value,
    MIVREL_OPCODES(MIVREL_OPCODE_ENUM)
    MIVREL_QUICK_OPCODES(MIVREL_OPCODE_ENUM)
    MIVREL_FIELD_OPCODES(MIVREL_OPCODE_ENUM)
    MIVREL_ESCAPE_OPCODES(MIVREL_OPCODE_ENUM)
#undef MIVREL_OPCODE_ENUM
};
// clang-format on

} // namespace platform::vm
