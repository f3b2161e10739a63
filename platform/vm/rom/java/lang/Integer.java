package java.lang;

public final class Integer {
    public static final int MIN_VALUE = 0x80000000;
    public static final int MAX_VALUE = 0x7fffffff;

    private final int value;

    public Integer(int value) {
        this.value = value;
    }

    public static String toString(int i, int radix) {
        if (radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            radix = 10;
        }
        char[] buf = new char[33];
        int pos = 32;
        boolean negative = i < 0;
        if (!negative) {
            i = -i;
        }
        // Work on the negative value, which also holds MIN_VALUE.
        while (i <= -radix) {
            buf[pos--] = Character.forDigit(-(i % radix), radix);
            i = i / radix;
        }
        buf[pos] = Character.forDigit(-i, radix);
        if (negative) {
            buf[--pos] = '-';
        }
        return new String(buf, pos, 33 - pos);
    }

    public static String toString(int i) {
        return toString(i, 10);
    }

    static String toUnsignedString(long bits, int shift) {
        char[] buf = new char[64];
        int pos = 64;
        int radix = 1 << shift;
        long mask = radix - 1;
        do {
            buf[--pos] = Character.forDigit((int) (bits & mask), radix);
            bits >>>= shift;
        } while (bits != 0);
        return new String(buf, pos, 64 - pos);
    }

    public static String toHexString(int i) {
        return toUnsignedString(i & 0xffffffffL, 4);
    }

    public static String toOctalString(int i) {
        return toUnsignedString(i & 0xffffffffL, 3);
    }

    public static String toBinaryString(int i) {
        return toUnsignedString(i & 0xffffffffL, 1);
    }

    public static int parseInt(String s, int radix) throws NumberFormatException {
        long value = Long.parse(s, radix, MIN_VALUE, MAX_VALUE);
        return (int) value;
    }

    public static int parseInt(String s) throws NumberFormatException {
        return parseInt(s, 10);
    }

    public static Integer valueOf(String s, int radix) throws NumberFormatException {
        return new Integer(parseInt(s, radix));
    }

    public static Integer valueOf(String s) throws NumberFormatException {
        return new Integer(parseInt(s, 10));
    }

    public byte byteValue() {
        return (byte) value;
    }

    public short shortValue() {
        return (short) value;
    }

    public int intValue() {
        return value;
    }

    public long longValue() {
        return value;
    }

    public float floatValue() {
        return value;
    }

    public double doubleValue() {
        return value;
    }

    public String toString() {
        return toString(value, 10);
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object obj) {
        return obj instanceof Integer && ((Integer) obj).value == value;
    }
}
