package com.mivrel.util.i18n;

/** The handset's native GB2312 (EUC-CN) decoder, for the character-encoding layer. */
public final class Euc_Cn_Reader {
    private Euc_Cn_Reader() {
    }

    /**
     * Decodes bytes [start, end) into chars [charStart, charEnd), U+FFFD for each invalid
     * sequence; a lead byte in pendingLead[0] (not 0) starts the first pair, and a lead byte
     * that ends the range is left there, not counted. Returns the bytes consumed (0 when a
     * range is empty or outside its array), and the index after the last char in endPos[0].
     */
    public static native int nativeConvert(byte[] bytes, int start, int end, char[] chars,
            int charStart, int charEnd, int[] endPos, byte[] pendingLead);

    /** The most chars bytes [offset, offset + length) can give. */
    public static native int nativeSize(byte[] bytes, int offset, int length);
}
