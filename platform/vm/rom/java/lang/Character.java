package java.lang;

/**
 * A UTF-16 code unit. Case and digit rules cover ISO Latin-1 (with the upper case of U+00FF)
 * and the full-width forms that Japanese text input produces.
 */
public final class Character {
    public static final int MIN_RADIX = 2;
    public static final int MAX_RADIX = 36;
    public static final char MIN_VALUE = '\u0000';
    public static final char MAX_VALUE = '\uffff';

    private final char value;

    public Character(char value) {
        this.value = value;
    }

    public char charValue() {
        return value;
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object obj) {
        return obj instanceof Character && ((Character) obj).value == value;
    }

    public String toString() {
        return String.valueOf(value);
    }

    public static boolean isLowerCase(char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '\u00df' && ch <= '\u00ff' && ch != '\u00f7')
            || ch == '\u00b5' || (ch >= '\uff41' && ch <= '\uff5a');
    }

    public static boolean isUpperCase(char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= '\u00c0' && ch <= '\u00de' && ch != '\u00d7')
            || (ch >= '\uff21' && ch <= '\uff3a');
    }

    public static boolean isDigit(char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= '\uff10' && ch <= '\uff19');
    }

    public static char toLowerCase(char ch) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '\u00c0' && ch <= '\u00de' && ch != '\u00d7')
                || (ch >= '\uff21' && ch <= '\uff3a')) {
            return (char) (ch + 32);
        }
        if (ch == '\u0178') {
            return '\u00ff';
        }
        return ch;
    }

    public static char toUpperCase(char ch) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= '\u00e0' && ch <= '\u00fe' && ch != '\u00f7')
                || (ch >= '\uff41' && ch <= '\uff5a')) {
            return (char) (ch - 32);
        }
        if (ch == '\u00ff') {
            return '\u0178';
        }
        if (ch == '\u00b5') {
            return '\u039c';
        }
        return ch;
    }

    public static int digit(char ch, int radix) {
        if (radix < MIN_RADIX || radix > MAX_RADIX) {
            return -1;
        }
        int value;
        if (ch >= '0' && ch <= '9') {
            value = ch - '0';
        } else if (ch >= 'a' && ch <= 'z') {
            value = ch - 'a' + 10;
        } else if (ch >= 'A' && ch <= 'Z') {
            value = ch - 'A' + 10;
        } else if (ch >= '\uff10' && ch <= '\uff19') {
            value = ch - '\uff10';
        } else if (ch >= '\uff41' && ch <= '\uff5a') {
            value = ch - '\uff41' + 10;
        } else if (ch >= '\uff21' && ch <= '\uff3a') {
            value = ch - '\uff21' + 10;
        } else {
            return -1;
        }
        return value < radix ? value : -1;
    }

    // Not in the CLDC API: the digit character for the number formatting of the boxes.
    static char forDigit(int digit, int radix) {
        return (char) (digit < 10 ? '0' + digit : 'a' + digit - 10);
    }
}
