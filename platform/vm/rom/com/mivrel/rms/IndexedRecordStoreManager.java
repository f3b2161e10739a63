package com.mivrel.rms;

import com.mivrel.util.Secure;
import java.io.IOException;
import java.util.Vector;

/**
 * The record stores of one suite, kept as a log of changes in the suite's second record-store
 * file: each change is appended and written through inside the suite's commit bracket, and the
 * stores are the log replayed. The records stay in the file; the manager keeps only where each
 * one lies. Replay stops at the first entry that is not whole and sound, and the file is cut
 * there: a kill or a failed write loses only the change it interrupted. A log much larger than
 * its live records is written anew in the third file, which then takes the log's place.
 *
 * Only the system's own classes may make a manager; every method holds the manager's lock. A
 * manager of another suite's stores reads that suite's log as its owner left it, and puts or
 * deletes records only in a store the owner made writable, through the port.
 *
 * An entry is op, the store's name as DataOutputStream.writeUTF writes it, id, time and data
 * length (big-endian), then the data. Heads are written and read through one buffer of the
 * manager, so replaying a log or appending a change makes no object per entry.
 */
public final class IndexedRecordStoreManager {
    public static final byte OP_CREATE = 1;
    public static final byte OP_PUT = 2;
    public static final byte OP_DELETE = 3;
    public static final byte OP_DROP = 4;
    // A store's access by other suites: the id carries mode(authmode, writable).
    public static final byte OP_MODE = 6;
    // The state a compacted log gives a store after its records: version, next id, last change.
    private static final byte OP_STATE = 5;

    private static final byte LOG_FILE = 1;
    private static final byte SPARE_FILE = 2;
    private static final int MAX_NAME_CHARS = 32;
    // Bytes of an entry besides its name and data: op, name length, id, time, data length.
    private static final int ENTRY_OVERHEAD = 1 + 2 + 4 + 8 + 4;
    private static final int MAX_HEAD = ENTRY_OVERHEAD + 3 * MAX_NAME_CHARS;
    private static final int COPY_UNIT = 1024;
    // A log is written anew once its dead entries pass both of these.
    private static final int COMPACT_RATIO = 2;
    private static final int COMPACT_SLACK = 16 * 1024;

    private final String vendor;
    private final String suite;
    private final String fileName;
    private final String spareName;
    private final boolean shared;
    private final Vector stores = new Vector(); // the Stores in creation order
    // An entry's head as read or to be written (and a compacted store's version after it), and
    // the name of the entry read
    private final byte[] head = new byte[MAX_HEAD + 4];
    private final char[] nameChars = new char[3 * MAX_NAME_CHARS];
    private RandomAccessFile file;
    private int logLength;
    private int compactFailedAt = -COMPACT_SLACK;

    /** One store's state as the log leaves it. */
    public static final class Store {
        final String name;
        final int utf; // bytes of the name in an entry
        int version;
        long lastModified;
        int nextId = 1;
        int dataBytes;
        int mode;
        final RecordIndex records = new RecordIndex();

        Store(String name) {
            this.name = name;
            int bytes = 0;
            for (int i = 0; i < name.length(); i++) {
                char c = name.charAt(i);
                bytes += c >= 1 && c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            }
            utf = bytes;
        }

        public int version() {
            return version;
        }

        public long lastModified() {
            return lastModified;
        }

        public int nextId() {
            return nextId;
        }

        public int count() {
            return records.count();
        }

        public int dataBytes() {
            return dataBytes;
        }

        /** The authmode the owner set, AUTHMODE_PRIVATE (0) or AUTHMODE_ANY (1). */
        public int authmode() {
            return mode & 1;
        }

        public boolean writable() {
            return (mode & 2) != 0;
        }

        /** The record's length, or -1 when the store has no record of that id. */
        public int length(int id) {
            int slot = records.find(id);
            return slot < 0 ? -1 : records.length(slot);
        }

        /** The ids of the records, lowest first. */
        public int[] ids() {
            return records.ids();
        }
    }

    public static int mode(int authmode, boolean writable) {
        return (authmode & 1) | (writable ? 2 : 0);
    }

    public IndexedRecordStoreManager(String vendor, String suite) throws IOException {
        Secure.checkPackage("javax.microedition.rms");
        this.vendor = vendor;
        this.suite = suite;
        shared = false;
        fileName = nativeGetFileName(vendor, suite, LOG_FILE);
        spareName = nativeGetFileName(vendor, suite, SPARE_FILE);
        if (fileName == null || spareName == null) {
            throw new IOException("no record-store file for the suite");
        }
        nativeBeginCommit(vendor, suite);
        try {
            recoverSpare();
            openLog();
            compactIfLarge();
        } finally {
            nativeEndCommit(vendor, suite);
        }
    }

    /**
     * The stores of another suite, read from its log, or null when the suite or its log does not
     * exist. The owner's own rules (each store's mode) decide what a caller may do with them.
     */
    public static IndexedRecordStoreManager openShared(String vendor, String suite)
            throws IOException {
        Secure.checkPackage("javax.microedition.rms");
        RandomAccessFile log = RandomAccessFile.openShared(vendor, suite);
        return log == null ? null : new IndexedRecordStoreManager(vendor, suite, log);
    }

    private IndexedRecordStoreManager(String vendor, String suite, RandomAccessFile log)
            throws IOException {
        this.vendor = vendor;
        this.suite = suite;
        shared = true;
        fileName = null;
        spareName = null;
        file = log;
        // A damaged tail is the owner's to cut: here the replay only stops there.
        logLength = replayLog(log.length());
    }

    /** Whether the stores are another suite's, whose owner's rules decide every change. */
    public boolean shared() {
        return shared;
    }

    public synchronized Store find(String name) {
        for (int i = 0; i < stores.size(); i++) {
            Store store = (Store) stores.elementAt(i);
            if (store.name.equals(name)) {
                return store;
            }
        }
        return null;
    }

    public synchronized String[] names() {
        String[] names = new String[stores.size()];
        for (int i = 0; i < names.length; i++) {
            names[i] = ((Store) stores.elementAt(i)).name;
        }
        return names;
    }

    /** The bytes the stores may still grow by: for another suite's, what its owner has left. */
    public int freeSpace() {
        if (shared) {
            return nativeGetSharedFreeSpace(vendor, suite);
        }
        return nativeGetFreeSpace(vendor, suite);
    }

    /** The bytes of a record of the store into the buffer at the offset; its length. */
    public synchronized int read(Store store, int id, byte[] buffer, int offset)
            throws IOException {
        int slot = store.records.find(id);
        if (slot < 0) {
            return -1;
        }
        int length = store.records.length(slot);
        if (length > 0) {
            readFully(store.records.offset(slot), buffer, offset, length);
        }
        return length;
    }

    /**
     * Appends the change, writes it through to the device and applies it; false (nothing
     * changed) when the quota has no room. IOException (nothing changed) when the write failed.
     */
    public synchronized boolean change(byte op, String name, int id, byte[] data, int offset,
            int length, long time) throws IOException {
        if (name.length() < 1 || name.length() > MAX_NAME_CHARS) {
            throw new IllegalArgumentException("record store name");
        }
        int dataLength = data == null ? -1 : length;
        if (shared) {
            return changeShared(op, name, id, time, data, offset, dataLength);
        }
        nativeBeginCommit(vendor, suite);
        try {
            compactIfLarge();
            if (!append(op, name, id, time, data, offset, dataLength)) {
                // Room the dead entries take may be enough: write the log anew and try again.
                if (!compact() || !append(op, name, id, time, data, offset, dataLength)) {
                    return false;
                }
            }
        } finally {
            nativeEndCommit(vendor, suite);
        }
        apply(op, name, id, time, dataLength, logLength - (dataLength > 0 ? dataLength : 0));
        return true;
    }

    // A record put or deleted in a store its owner made writable: the port appends the entry to
    // the owner's log only once it has found the owner's log whole and the store writable.
    private boolean changeShared(byte op, String name, int id, long time, byte[] data,
            int offset, int dataLength) throws IOException {
        Store store = find(name);
        if ((op != OP_PUT && op != OP_DELETE) || store == null || store.authmode() != 1
                || !store.writable()) {
            throw new SecurityException("read-only record store");
        }
        int headLength = head(op, name, id, time, dataLength);
        byte[] entry = new byte[headLength + (dataLength > 0 ? dataLength : 0)];
        System.arraycopy(head, 0, entry, 0, headLength);
        if (dataLength > 0) {
            System.arraycopy(data, offset, entry, headLength, dataLength);
        }
        int start = logLength;
        int result = RandomAccessFile.nativeAppendShared(vendor, suite, entry, 0, entry.length,
                start);
        if (result == -2) {
            return false;
        }
        if (result == -1) {
            // The owner's log is not as it was read here (changed, or a damaged tail to cut).
            throw new IOException("the owner's record-store file refuses the change");
        }
        if (result != 0) {
            throw new IOException("the record-store file could not be written");
        }
        logLength = start + entry.length;
        apply(op, name, id, time, dataLength, start + headLength);
        return true;
    }

    // Appends the entry (its head, then the data where there is some) and writes it through;
    // false when the quota has no room for it.
    private boolean append(byte op, String name, int id, long time, byte[] data, int offset,
            int dataLength) throws IOException {
        RandomAccessFile log = log();
        int start = logLength;
        int headLength = head(op, name, id, time, dataLength);
        log.seek(start);
        if (!log.write(head, 0, headLength)
                || (dataLength > 0 && !log.write(data, offset, dataLength))) {
            log.truncate(start);
            return false;
        }
        if (!log.flush()) {
            log.truncate(start);
            throw new IOException("the record-store file could not be written");
        }
        logLength = start + headLength + (dataLength > 0 ? dataLength : 0);
        return true;
    }

    private RandomAccessFile log() throws IOException {
        if (file == null) {
            throw new IOException("the record-store file is not open");
        }
        return file;
    }

    // A compaction that could not be done is tried again only once the log has grown on: each
    // try copies every live record
    private void compactIfLarge() throws IOException {
        if (logLength > COMPACT_RATIO * liveBytes() + COMPACT_SLACK
                && logLength >= compactFailedAt + COMPACT_SLACK && !compact()) {
            compactFailedAt = logLength;
        }
    }

    // Writes the head of an entry into the head buffer; its length.
    private int head(byte op, String name, int id, long time, int dataLength) {
        int at = 3;
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            if (c >= 1 && c < 0x80) {
                head[at++] = (byte) c;
            } else if (c < 0x800) {
                head[at++] = (byte) (0xC0 | c >> 6);
                head[at++] = (byte) (0x80 | (c & 0x3F));
            } else {
                head[at++] = (byte) (0xE0 | c >> 12);
                head[at++] = (byte) (0x80 | ((c >> 6) & 0x3F));
                head[at++] = (byte) (0x80 | (c & 0x3F));
            }
        }
        head[0] = op;
        head[1] = (byte) ((at - 3) >> 8);
        head[2] = (byte) (at - 3);
        putInt(at, id);
        putInt(at + 4, (int) (time >>> 32));
        putInt(at + 8, (int) time);
        putInt(at + 12, dataLength);
        return at + 16;
    }

    private void putInt(int at, int value) {
        head[at] = (byte) (value >>> 24);
        head[at + 1] = (byte) (value >>> 16);
        head[at + 2] = (byte) (value >>> 8);
        head[at + 3] = (byte) value;
    }

    private int getInt(int at) {
        return (head[at] << 24) | ((head[at + 1] & 0xFF) << 16) | ((head[at + 2] & 0xFF) << 8)
                | (head[at + 3] & 0xFF);
    }

    // A compaction that was cut short leaves the third file: whole only once the log is gone.
    private void recoverSpare() throws IOException {
        RandomAccessFile spare = RandomAccessFile.open(spareName, RandomAccessFile.READ);
        if (spare == null) {
            return;
        }
        spare.close();
        RandomAccessFile log = RandomAccessFile.open(fileName, RandomAccessFile.READ);
        if (log != null) {
            log.close();
            if (!RandomAccessFile.remove(spareName)) {
                throw new IOException("cannot remove " + spareName);
            }
        } else if (!RandomAccessFile.rename(spareName, fileName)) {
            throw new IOException("cannot rename " + spareName);
        }
    }

    // Opens the log, replays its whole entries and cuts what follows them.
    private void openLog() throws IOException {
        stores.removeAllElements();
        file = RandomAccessFile.open(fileName, RandomAccessFile.CREATE);
        if (file == null) {
            throw new IOException("cannot open " + fileName);
        }
        int length = file.length();
        int at = replayLog(length);
        logLength = at;
        if (at < length) {
            file.truncate(at);
            if (!file.flush()) {
                throw new IOException("cannot cut " + fileName);
            }
        }
    }

    // Replays the log's whole and sound entries; the end of the last.
    private int replayLog(int length) throws IOException {
        int at = 0;
        for (;;) {
            int next = replay(at, length);
            if (next < 0) {
                return at;
            }
            at = next;
        }
    }

    // Applies the entry at `at`; the end of the entry, or -1 when none whole and sound is there.
    private int replay(int at, int length) throws IOException {
        if (length - at < 3) {
            return -1;
        }
        readFully(at, head, 0, 3);
        int utf = ((head[1] & 0xFF) << 8) | (head[2] & 0xFF);
        if (utf < 1 || utf > 3 * MAX_NAME_CHARS || length - at < ENTRY_OVERHEAD + utf) {
            return -1;
        }
        readFully(at + 3, head, 3, utf + ENTRY_OVERHEAD - 3);
        byte op = head[0];
        int chars = readName(utf);
        if (chars < 1 || chars > MAX_NAME_CHARS) {
            return -1;
        }
        int id = getInt(3 + utf);
        long time = ((long) getInt(7 + utf) << 32) | (getInt(11 + utf) & 0xFFFFFFFFL);
        int dataLength = getInt(15 + utf);
        int data = at + ENTRY_OVERHEAD + utf;
        Store store = named(chars);
        if (dataLength < -1 || dataLength > length - data || !sound(op, store, id, dataLength)) {
            return -1;
        }
        if (op == OP_STATE) {
            readFully(data, head, 0, 4);
            store.version = getInt(0);
            store.nextId = id;
            store.lastModified = time;
            return data + 4;
        }
        if (op == OP_CREATE) {
            create(new String(nameChars, 0, chars), time);
        } else {
            apply(store, op, id, time, dataLength, data);
        }
        return data + (dataLength > 0 ? dataLength : 0);
    }

    // Decodes the name of the entry in the head buffer as DataInputStream.readUTF does; its
    // characters, or -1 when the bytes are no modified UTF-8.
    private int readName(int utf) {
        int count = 0;
        for (int i = 3; i < 3 + utf;) {
            int c = head[i] & 0xFF;
            if (c < 0x80) {
                nameChars[count++] = (char) c;
                i++;
            } else if ((c & 0xE0) == 0xC0) {
                if (i + 2 > 3 + utf || (head[i + 1] & 0xC0) != 0x80) {
                    return -1;
                }
                nameChars[count++] = (char) (((c & 0x1F) << 6) | (head[i + 1] & 0x3F));
                i += 2;
            } else if ((c & 0xF0) == 0xE0) {
                if (i + 3 > 3 + utf || (head[i + 1] & 0xC0) != 0x80
                        || (head[i + 2] & 0xC0) != 0x80) {
                    return -1;
                }
                nameChars[count++] = (char) (((c & 0x0F) << 12) | ((head[i + 1] & 0x3F) << 6)
                        | (head[i + 2] & 0x3F));
                i += 3;
            } else {
                return -1;
            }
        }
        return count;
    }

    // The store of the name just read, or null.
    private Store named(int chars) {
        for (int i = 0; i < stores.size(); i++) {
            Store store = (Store) stores.elementAt(i);
            if (store.name.length() == chars) {
                int k = 0;
                while (k < chars && store.name.charAt(k) == nameChars[k]) {
                    k++;
                }
                if (k == chars) {
                    return store;
                }
            }
        }
        return null;
    }

    // Whether an entry read back can be applied as the store's own changes make them.
    private static boolean sound(byte op, Store store, int id, int dataLength) {
        switch (op) {
        case OP_CREATE:
            return store == null && dataLength == -1;
        case OP_DROP:
            return store != null && dataLength == -1;
        case OP_PUT:
            return store != null && id > 0 && dataLength >= 0;
        case OP_DELETE:
            return store != null && dataLength == -1 && store.records.find(id) >= 0;
        case OP_STATE:
            return store != null && dataLength == 4 && id >= store.nextId;
        case OP_MODE:
            return store != null && dataLength == -1 && id >= 0 && id <= 3;
        default:
            return false;
        }
    }

    private void apply(byte op, String name, int id, long time, int dataLength, int data) {
        if (op == OP_CREATE) {
            create(name, time);
        } else {
            apply(find(name), op, id, time, dataLength, data);
        }
    }

    private void create(String name, long time) {
        Store store = new Store(name);
        store.lastModified = time;
        stores.addElement(store);
    }

    private void apply(Store store, byte op, int id, long time, int dataLength, int data) {
        if (op == OP_DROP) {
            stores.removeElement(store);
            return;
        }
        if (op == OP_MODE) {
            store.mode = id;
            return;
        }
        int old = store.records.find(id);
        if (old >= 0) {
            store.dataBytes -= store.records.length(old);
        }
        if (op == OP_PUT) {
            store.records.put(id, data, dataLength);
            store.dataBytes += dataLength;
            if (id >= store.nextId) {
                store.nextId = id + 1;
            }
        } else {
            store.records.remove(id);
        }
        store.version++;
        store.lastModified = time;
    }

    // The bytes a log of only the live state would take.
    private int liveBytes() {
        int bytes = 0;
        for (int i = 0; i < stores.size(); i++) {
            Store store = (Store) stores.elementAt(i);
            bytes += 3 * (ENTRY_OVERHEAD + store.utf) + 4;
            bytes += store.records.count() * (ENTRY_OVERHEAD + store.utf) + store.dataBytes;
        }
        return bytes;
    }

    // Writes the live state to the third file and lets it take the log's place; false, with
    // the log as it was, when the third file could not be written whole.
    private boolean compact() throws IOException {
        int before = logLength;
        RandomAccessFile spare = RandomAccessFile.open(spareName, RandomAccessFile.CREATE);
        if (spare == null) {
            return false;
        }
        boolean written = false;
        try {
            written = writeLive(spare);
        } finally {
            written = spare.close() && written;
        }
        if (!written) {
            RandomAccessFile.remove(spareName);
            return false;
        }
        log().close();
        file = null;
        if (!RandomAccessFile.remove(fileName)) {
            RandomAccessFile.remove(spareName);
        } else if (!RandomAccessFile.rename(spareName, fileName)) {
            throw new IOException("cannot rename " + spareName);
        }
        openLog();
        return logLength < before;
    }

    // The stores in creation order, each as its creation, its records by rising id, its mode
    // when it has one and its state.
    private boolean writeLive(RandomAccessFile spare) throws IOException {
        byte[] unit = new byte[COPY_UNIT];
        for (int s = 0; s < stores.size(); s++) {
            Store store = (Store) stores.elementAt(s);
            if (!spare.write(head, 0, head(OP_CREATE, store.name, 0, 0, -1))) {
                return false;
            }
            RecordIndex records = store.records;
            for (int slot = records.first(); slot >= 0; slot = records.next(slot)) {
                int offset = records.offset(slot);
                int length = records.length(slot);
                if (!spare.write(head, 0,
                        head(OP_PUT, store.name, records.id(slot), store.lastModified, length))) {
                    return false;
                }
                for (int done = 0; done < length;) {
                    int count = length - done < unit.length ? length - done : unit.length;
                    readFully(offset + done, unit, 0, count);
                    if (!spare.write(unit, 0, count)) {
                        return false;
                    }
                    done += count;
                }
            }
            if (store.mode != 0
                    && !spare.write(head, 0, head(OP_MODE, store.name, store.mode, 0, -1))) {
                return false;
            }
            int headLength = head(OP_STATE, store.name, store.nextId, store.lastModified, 4);
            putInt(headLength, store.version);
            if (!spare.write(head, 0, headLength + 4)) {
                return false;
            }
        }
        return true;
    }

    private void readFully(int position, byte[] buffer, int offset, int length)
            throws IOException {
        RandomAccessFile log = log();
        log.seek(position);
        while (length > 0) {
            int count = log.read(buffer, offset, length);
            if (count <= 0) {
                throw new IOException("short record-store file");
            }
            offset += count;
            length -= count;
        }
    }

    private static native int nativeGetFreeSpace(String vendor, String suite);

    private static native int nativeGetSharedFreeSpace(String vendor, String suite);

    private static native String nativeGetFileName(String vendor, String suite, byte type);

    private static native void nativeBeginCommit(String vendor, String suite);

    private static native void nativeEndCommit(String vendor, String suite);
}
