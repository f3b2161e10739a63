package java.util;

/** A synchronised hash map with chained buckets; neither keys nor values may be null. */
public class Hashtable {
    private static final class Entry {
        final int hash;
        final Object key;
        Object value;
        Entry next;

        Entry(int hash, Object key, Object value, Entry next) {
            this.hash = hash;
            this.key = key;
            this.value = value;
            this.next = next;
        }
    }

    private Entry[] table;
    private int count;
    private int threshold;

    public Hashtable(int initialCapacity) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException();
        }
        if (initialCapacity == 0) {
            initialCapacity = 1;
        }
        table = new Entry[initialCapacity];
        threshold = initialCapacity * 3 / 4;
    }

    public Hashtable() {
        this(11);
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public synchronized Enumeration keys() {
        return new Enumerator(true);
    }

    public synchronized Enumeration elements() {
        return new Enumerator(false);
    }

    public synchronized boolean contains(Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        for (int i = table.length; i-- > 0;) {
            for (Entry e = table[i]; e != null; e = e.next) {
                if (e.value.equals(value)) {
                    return true;
                }
            }
        }
        return false;
    }

    private int indexFor(int hash) {
        return (hash & 0x7fffffff) % table.length;
    }

    public synchronized boolean containsKey(Object key) {
        return find(key) != null;
    }

    public synchronized Object get(Object key) {
        Entry e = find(key);
        return e == null ? null : e.value;
    }

    private Entry find(Object key) {
        int hash = key.hashCode();
        for (Entry e = table[indexFor(hash)]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                return e;
            }
        }
        return null;
    }

    protected void rehash() {
        Entry[] oldTable = table;
        Entry[] newTable = new Entry[oldTable.length * 2 + 1];
        table = newTable;
        threshold = newTable.length * 3 / 4;
        for (int i = oldTable.length; i-- > 0;) {
            for (Entry e = oldTable[i]; e != null;) {
                Entry next = e.next;
                int index = indexFor(e.hash);
                e.next = newTable[index];
                newTable[index] = e;
                e = next;
            }
        }
    }

    public synchronized Object put(Object key, Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        Entry e = find(key);
        if (e != null) {
            Object old = e.value;
            e.value = value;
            return old;
        }
        if (count >= threshold) {
            rehash();
        }
        int hash = key.hashCode();
        int index = indexFor(hash);
        table[index] = new Entry(hash, key, value, table[index]);
        count++;
        return null;
    }

    public synchronized Object remove(Object key) {
        int hash = key.hashCode();
        int index = indexFor(hash);
        for (Entry e = table[index], previous = null; e != null; previous = e, e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                if (previous != null) {
                    previous.next = e.next;
                } else {
                    table[index] = e.next;
                }
                count--;
                return e.value;
            }
        }
        return null;
    }

    public synchronized void clear() {
        for (int i = table.length; i-- > 0;) {
            table[i] = null;
        }
        count = 0;
    }

    public synchronized String toString() {
        StringBuffer text = new StringBuffer("{");
        boolean first = true;
        for (int i = table.length; i-- > 0;) {
            for (Entry e = table[i]; e != null; e = e.next) {
                if (!first) {
                    text.append(", ");
                }
                first = false;
                text.append(String.valueOf(e.key)).append('=').append(String.valueOf(e.value));
            }
        }
        return text.append('}').toString();
    }

    // Walks a snapshot of the bucket array from the top down.
    private final class Enumerator implements Enumeration {
        private final boolean keys;
        private final Entry[] buckets = table;
        private int index = table.length;
        private Entry entry;

        Enumerator(boolean keys) {
            this.keys = keys;
        }

        public boolean hasMoreElements() {
            while (entry == null && index > 0) {
                entry = buckets[--index];
            }
            return entry != null;
        }

        public Object nextElement() {
            if (!hasMoreElements()) {
                throw new NoSuchElementException("Hashtable Enumerator");
            }
            Entry e = entry;
            entry = e.next;
            return keys ? e.key : e.value;
        }
    }
}
