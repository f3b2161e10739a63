package com.mivrel.util.i18n;

/** The handset's native GB2312 (EUC-CN) encoder, for the character-encoding layer. */
public final class Euc_Cn_Writer {
    private Euc_Cn_Writer() {
    }

    /**
     * Encodes chars [start, end) into bytes [byteStart, byteEnd), "?" for each char without a
     * code. Returns the chars converted (0 when a range is empty or outside its array, -1 when
     * the bytes do not fit), and the index after the last byte in endPos[0].
     */
    public static native int nativeConvert(char[] chars, int start, int end, byte[] bytes,
            int byteStart, int byteEnd, int[] endPos);

    /** The most bytes chars [offset, offset + length) can take. */
    public static native int nativeSize(char[] chars, int offset, int length);
}
