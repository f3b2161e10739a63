package java.lang;

/** The unsynchronised buffer that compiled string concatenation uses; a thin StringBuffer. */
public final class StringBuilder {
    private final StringBuffer buffer;

    public StringBuilder() {
        buffer = new StringBuffer();
    }

    public StringBuilder(int capacity) {
        buffer = new StringBuffer(capacity);
    }

    public StringBuilder(String str) {
        buffer = new StringBuffer(str);
    }

    public int length() {
        return buffer.length();
    }

    public char charAt(int index) {
        return buffer.charAt(index);
    }

    public void setLength(int newLength) {
        buffer.setLength(newLength);
    }

    public void setCharAt(int index, char ch) {
        buffer.setCharAt(index, ch);
    }

    public StringBuilder append(Object obj) {
        buffer.append(obj);
        return this;
    }

    public StringBuilder append(String str) {
        buffer.append(str);
        return this;
    }

    public StringBuilder append(StringBuffer sb) {
        buffer.append(sb == null ? "null" : sb.toString());
        return this;
    }

    public StringBuilder append(char[] str) {
        buffer.append(str);
        return this;
    }

    public StringBuilder append(char[] str, int offset, int len) {
        buffer.append(str, offset, len);
        return this;
    }

    public StringBuilder append(boolean b) {
        buffer.append(b);
        return this;
    }

    public StringBuilder append(char c) {
        buffer.append(c);
        return this;
    }

    public StringBuilder append(int i) {
        buffer.append(i);
        return this;
    }

    public StringBuilder append(long l) {
        buffer.append(l);
        return this;
    }

    public StringBuilder append(float f) {
        buffer.append(f);
        return this;
    }

    public StringBuilder append(double d) {
        buffer.append(d);
        return this;
    }

    public StringBuilder insert(int offset, String str) {
        buffer.insert(offset, str);
        return this;
    }

    public StringBuilder insert(int offset, char c) {
        buffer.insert(offset, c);
        return this;
    }

    public StringBuilder delete(int start, int end) {
        buffer.delete(start, end);
        return this;
    }

    public StringBuilder deleteCharAt(int index) {
        buffer.deleteCharAt(index);
        return this;
    }

    public StringBuilder reverse() {
        buffer.reverse();
        return this;
    }

    public String toString() {
        return buffer.toString();
    }
}
