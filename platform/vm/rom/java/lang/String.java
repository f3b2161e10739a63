package java.lang;

import com.ostrel.cldc.i18n.Codec;
import java.io.UnsupportedEncodingException;

/**
 * An immutable UTF-16 text: count characters of value starting at offset. Natives rely on these
 * three fields, in this order; substrings share the array of the string they come from.
 */
public final class String {
    private final char[] value;
    private final int offset;
    private final int count;

    public String() {
        value = new char[0];
        offset = 0;
        count = 0;
    }

    public String(String original) {
        value = original.value;
        offset = original.offset;
        count = original.count;
    }

    public String(char[] value) {
        this(value, 0, value.length);
    }

    public String(char[] value, int offset, int count) {
        checkRange(value.length, offset, count);
        char[] copy = new char[count];
        System.arraycopy(value, offset, copy, 0, count);
        this.value = copy;
        this.offset = 0;
        this.count = count;
    }

    public String(byte[] bytes, int off, int len, String enc) throws UnsupportedEncodingException {
        checkRange(bytes.length, off, len);
        char[] chars = Codec.forName(enc).decode(bytes, off, len);
        value = chars;
        offset = 0;
        count = chars.length;
    }

    public String(byte[] bytes, String enc) throws UnsupportedEncodingException {
        this(bytes, 0, bytes.length, enc);
    }

    public String(byte[] bytes, int off, int len) {
        checkRange(bytes.length, off, len);
        char[] chars = Codec.defaultCodec().decode(bytes, off, len);
        value = chars;
        offset = 0;
        count = chars.length;
    }

    public String(byte[] bytes) {
        this(bytes, 0, bytes.length);
    }

    public String(StringBuffer buffer) {
        String text = buffer.toString();
        value = text.value;
        offset = text.offset;
        count = text.count;
    }

    // Shares the array: for substring and the string builders, which never change it after.
    String(int offset, int count, char[] value) {
        this.value = value;
        this.offset = offset;
        this.count = count;
    }

    private static void checkRange(int length, int off, int len) {
        if (off < 0 || len < 0 || off > length - len) {
            throw new StringIndexOutOfBoundsException();
        }
    }

    public int length() {
        return count;
    }

    public char charAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException(index);
        }
        return value[offset + index];
    }

    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (srcBegin < 0) {
            throw new StringIndexOutOfBoundsException(srcBegin);
        }
        if (srcEnd > count) {
            throw new StringIndexOutOfBoundsException(srcEnd);
        }
        if (srcBegin > srcEnd) {
            throw new StringIndexOutOfBoundsException(srcEnd - srcBegin);
        }
        System.arraycopy(value, offset + srcBegin, dst, dstBegin, srcEnd - srcBegin);
    }

    public byte[] getBytes(String enc) throws UnsupportedEncodingException {
        return Codec.forName(enc).encode(value, offset, count);
    }

    public byte[] getBytes() {
        return Codec.defaultCodec().encode(value, offset, count);
    }

    public boolean equals(Object anObject) {
        if (this == anObject) {
            return true;
        }
        if (!(anObject instanceof String)) {
            return false;
        }
        String other = (String) anObject;
        if (other.count != count) {
            return false;
        }
        for (int i = 0; i < count; i++) {
            if (value[offset + i] != other.value[other.offset + i]) {
                return false;
            }
        }
        return true;
    }

    public boolean equalsIgnoreCase(String anotherString) {
        return anotherString != null && anotherString.count == count
            && regionMatches(true, 0, anotherString, 0, count);
    }

    public int compareTo(String anotherString) {
        int n = Math.min(count, anotherString.count);
        for (int i = 0; i < n; i++) {
            char c1 = value[offset + i];
            char c2 = anotherString.value[anotherString.offset + i];
            if (c1 != c2) {
                return c1 - c2;
            }
        }
        return count - anotherString.count;
    }

    public boolean regionMatches(boolean ignoreCase, int toffset, String other, int ooffset,
            int len) {
        if (ooffset < 0 || toffset < 0 || toffset > (long) count - len
                || ooffset > (long) other.count - len) {
            return false;
        }
        for (int i = 0; i < len; i++) {
            char c1 = value[offset + toffset + i];
            char c2 = other.value[other.offset + ooffset + i];
            if (c1 == c2) {
                continue;
            }
            if (!ignoreCase) {
                return false;
            }
            char u1 = Character.toUpperCase(c1);
            char u2 = Character.toUpperCase(c2);
            if (u1 != u2 && Character.toLowerCase(u1) != Character.toLowerCase(u2)) {
                return false;
            }
        }
        return true;
    }

    public boolean startsWith(String prefix, int toffset) {
        return regionMatches(false, toffset, prefix, 0, prefix.count);
    }

    public boolean startsWith(String prefix) {
        return startsWith(prefix, 0);
    }

    public boolean endsWith(String suffix) {
        return startsWith(suffix, count - suffix.count);
    }

    public int hashCode() {
        int h = 0;
        for (int i = 0; i < count; i++) {
            h = 31 * h + value[offset + i];
        }
        return h;
    }

    public int indexOf(int ch) {
        return indexOf(ch, 0);
    }

    public int indexOf(int ch, int fromIndex) {
        if (fromIndex < 0) {
            fromIndex = 0;
        }
        for (int i = fromIndex; i < count; i++) {
            if (value[offset + i] == ch) {
                return i;
            }
        }
        return -1;
    }

    public int lastIndexOf(int ch) {
        return lastIndexOf(ch, count - 1);
    }

    public int lastIndexOf(int ch, int fromIndex) {
        if (fromIndex >= count) {
            fromIndex = count - 1;
        }
        for (int i = fromIndex; i >= 0; i--) {
            if (value[offset + i] == ch) {
                return i;
            }
        }
        return -1;
    }

    public int indexOf(String str) {
        return indexOf(str, 0);
    }

    public int indexOf(String str, int fromIndex) {
        if (fromIndex < 0) {
            fromIndex = 0;
        }
        for (int i = fromIndex; i <= count - str.count; i++) {
            if (regionMatches(false, i, str, 0, str.count)) {
                return i;
            }
        }
        return str.count == 0 && fromIndex >= count ? count : -1;
    }

    public String substring(int beginIndex) {
        return substring(beginIndex, count);
    }

    public String substring(int beginIndex, int endIndex) {
        if (beginIndex < 0) {
            throw new StringIndexOutOfBoundsException(beginIndex);
        }
        if (endIndex > count) {
            throw new StringIndexOutOfBoundsException(endIndex);
        }
        if (beginIndex > endIndex) {
            throw new StringIndexOutOfBoundsException(endIndex - beginIndex);
        }
        if (beginIndex == 0 && endIndex == count) {
            return this;
        }
        return new String(offset + beginIndex, endIndex - beginIndex, value);
    }

    public String concat(String str) {
        if (str.count == 0) {
            return this;
        }
        char[] chars = new char[count + str.count];
        System.arraycopy(value, offset, chars, 0, count);
        System.arraycopy(str.value, str.offset, chars, count, str.count);
        return new String(0, chars.length, chars);
    }

    public String replace(char oldChar, char newChar) {
        if (oldChar == newChar || indexOf(oldChar) < 0) {
            return this;
        }
        char[] chars = toCharArray();
        for (int i = 0; i < chars.length; i++) {
            if (chars[i] == oldChar) {
                chars[i] = newChar;
            }
        }
        return new String(0, chars.length, chars);
    }

    public String toLowerCase() {
        for (int i = 0; i < count; i++) {
            char c = value[offset + i];
            if (Character.toLowerCase(c) != c) {
                char[] chars = toCharArray();
                for (int k = i; k < chars.length; k++) {
                    chars[k] = Character.toLowerCase(chars[k]);
                }
                return new String(0, chars.length, chars);
            }
        }
        return this;
    }

    public String toUpperCase() {
        for (int i = 0; i < count; i++) {
            char c = value[offset + i];
            if (Character.toUpperCase(c) != c) {
                char[] chars = toCharArray();
                for (int k = i; k < chars.length; k++) {
                    chars[k] = Character.toUpperCase(chars[k]);
                }
                return new String(0, chars.length, chars);
            }
        }
        return this;
    }

    public String trim() {
        int begin = 0;
        int end = count;
        while (begin < end && value[offset + begin] <= ' ') {
            begin++;
        }
        while (end > begin && value[offset + end - 1] <= ' ') {
            end--;
        }
        return substring(begin, end);
    }

    public String toString() {
        return this;
    }

    public char[] toCharArray() {
        char[] chars = new char[count];
        System.arraycopy(value, offset, chars, 0, count);
        return chars;
    }

    public static String valueOf(Object obj) {
        return obj == null ? "null" : obj.toString();
    }

    public static String valueOf(char[] data) {
        return new String(data);
    }

    public static String valueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    public static String valueOf(boolean b) {
        return b ? "true" : "false";
    }

    public static String valueOf(char c) {
        char[] chars = { c };
        return new String(0, 1, chars);
    }

    public static String valueOf(int i) {
        return Integer.toString(i);
    }

    public static String valueOf(long l) {
        return Long.toString(l);
    }

    public static String valueOf(float f) {
        return Float.toString(f);
    }

    public static String valueOf(double d) {
        return Double.toString(d);
    }

    /** The one shared string of this text; literals are interned already. */
    public native String intern();
}
