package com.ostrel.cldc.i18n;

import com.mivrel.util.i18n.Euc_Cn_Reader;
import com.mivrel.util.i18n.Euc_Cn_Writer;
import com.mivrel.util.i18n.SJIS_Reader;
import com.mivrel.util.i18n.SJIS_Writer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/**
 * Shift_JIS and GB2312 (EUC-CN) through the handset's native converters. An invalid sequence
 * reads as U+FFFD, also a lead byte that the stream or the bytes end in; a char without a code
 * writes as '?'.
 */
final class NativeCodec extends Codec {
    static final int SJIS = 0;
    static final int EUC_CN = 1;

    private final int kind;
    // A lead byte read whose trail has not come yet; 0 for none.
    private int pendingLead;
    private final int[] endPos = new int[1];
    private final byte[] lead = new byte[1];
    private final byte[] oneByte = new byte[1];
    private final char[] oneChar = new char[1];
    private final byte[] twoBytes = new byte[2];

    NativeCodec(int kind) {
        this.kind = kind;
    }

    // Decodes a non-empty range into chars [0, charEnd); the index after the last char.
    private int convert(byte[] bytes, int start, int end, char[] chars, int charEnd) {
        lead[0] = (byte) pendingLead;
        int consumed = kind == SJIS
                ? SJIS_Reader.nativeConvert(bytes, start, end, chars, 0, charEnd, endPos, lead)
                : Euc_Cn_Reader.nativeConvert(bytes, start, end, chars, 0, charEnd, endPos, lead);
        // A lead byte that ends the range is kept out of the count.
        pendingLead = consumed < end - start ? lead[0] & 0xff : 0;
        return endPos[0];
    }

    private int encodeInto(char[] chars, int start, int end, byte[] bytes) {
        if (kind == SJIS) {
            SJIS_Writer.nativeConvert(chars, start, end, bytes, 0, bytes.length, endPos);
        } else {
            Euc_Cn_Writer.nativeConvert(chars, start, end, bytes, 0, bytes.length, endPos);
        }
        return endPos[0];
    }

    public char[] decode(byte[] bytes, int off, int len) {
        if (len == 0) {
            return new char[0];
        }
        pendingLead = 0;
        int size = kind == SJIS ? SJIS_Reader.nativeSize(bytes, off, len)
                : Euc_Cn_Reader.nativeSize(bytes, off, len);
        char[] chars = new char[size + 1];
        int count = convert(bytes, off, off + len, chars, size);
        if (pendingLead != 0) {
            pendingLead = 0;
            chars[count++] = '\ufffd';
        }
        char[] exact = new char[count];
        System.arraycopy(chars, 0, exact, 0, count);
        return exact;
    }

    public byte[] encode(char[] chars, int off, int len) {
        if (len == 0) {
            return new byte[0];
        }
        int size = kind == SJIS ? SJIS_Writer.nativeSize(chars, off, len)
                : Euc_Cn_Writer.nativeSize(chars, off, len);
        byte[] bytes = new byte[size];
        int count = encodeInto(chars, off, off + len, bytes);
        if (count == size) {
            return bytes;
        }
        byte[] exact = new byte[count];
        System.arraycopy(bytes, 0, exact, 0, count);
        return exact;
    }

    public int readChar(InputStream in) throws IOException {
        while (true) {
            int b = in.read();
            if (b < 0) {
                if (pendingLead != 0) {
                    pendingLead = 0;
                    return 0xfffd;
                }
                return -1;
            }
            oneByte[0] = (byte) b;
            if (convert(oneByte, 0, 1, oneChar, 1) == 1) {
                return oneChar[0];
            }
            // b leads a pair: its trail is the next byte
        }
    }

    public void writeChar(OutputStream out, char c) throws IOException {
        oneChar[0] = c;
        out.write(twoBytes, 0, encodeInto(oneChar, 0, 1, twoBytes));
    }
}
