package com.mivrel.rms;

import com.mivrel.util.Secure;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.util.Enumeration;
import java.util.Hashtable;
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
    private static final int COPY_UNIT = 1024;
    // A log is written anew once its dead entries pass both of these.
    private static final int COMPACT_RATIO = 2;
    private static final int COMPACT_SLACK = 16 * 1024;

    private final String vendor;
    private final String suite;
    private final String fileName;
    private final String spareName;
    private final boolean shared;
    private final Hashtable stores = new Hashtable(); // name -> Store
    private final Vector order = new Vector(); // names in creation order
    private RandomAccessFile file;
    private int logLength;
    private int compactFailedAt = -COMPACT_SLACK;

    /** One store's state as the log leaves it. */
    public static final class Store {
        final String name;
        int version;
        long lastModified;
        int nextId = 1;
        int dataBytes;
        int mode;
        final RecordIndex records = new RecordIndex();

        Store(String name) {
            this.name = name;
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

        /** The ids of the records, in no particular order. */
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
        return (Store) stores.get(name);
    }

    public synchronized String[] names() {
        String[] names = new String[order.size()];
        order.copyInto(names);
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
        byte[] entry = entry(op, name, id, time, data, offset, length);
        if (shared) {
            return changeShared(op, name, id, time, data == null ? -1 : length, entry);
        }
        int start;
        nativeBeginCommit(vendor, suite);
        try {
            compactIfLarge();
            if (!append(entry)) {
                // Room the dead entries take may be enough: write the log anew and try again.
                if (!compact() || !append(entry)) {
                    return false;
                }
            }
            start = logLength - entry.length;
        } finally {
            nativeEndCommit(vendor, suite);
        }
        int utf = entry.length - ENTRY_OVERHEAD - (data == null ? 0 : length);
        apply(op, name, id, time, data == null ? -1 : length, start + ENTRY_OVERHEAD + utf);
        return true;
    }

    // A record put or deleted in a store its owner made writable: the port appends the entry to
    // the owner's log only once it has found the owner's log whole and the store writable.
    private boolean changeShared(byte op, String name, int id, long time, int dataLength,
            byte[] entry) throws IOException {
        Store store = (Store) stores.get(name);
        if ((op != OP_PUT && op != OP_DELETE) || store == null || store.authmode() != 1
                || !store.writable()) {
            throw new SecurityException("read-only record store");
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
        int utf = entry.length - ENTRY_OVERHEAD - Math.max(dataLength, 0);
        apply(op, name, id, time, dataLength, start + ENTRY_OVERHEAD + utf);
        return true;
    }

    // Appends the entry and writes it through; false when the quota has no room for it.
    private boolean append(byte[] entry) throws IOException {
        RandomAccessFile log = log();
        int start = logLength;
        log.seek(start);
        if (!log.write(entry, 0, entry.length)) {
            log.truncate(start);
            return false;
        }
        if (!log.flush()) {
            log.truncate(start);
            throw new IOException("the record-store file could not be written");
        }
        logLength = start + entry.length;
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

    private static byte[] entry(byte op, String name, int id, long time, byte[] data,
            int offset, int length) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeByte(op);
        out.writeUTF(name);
        out.writeInt(id);
        out.writeLong(time);
        out.writeInt(data == null ? -1 : length);
        if (data != null) {
            out.write(data, offset, length);
        }
        out.close();
        return bytes.toByteArray();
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
        stores.clear();
        order.removeAllElements();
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
        byte[] head = new byte[3 + 3 * MAX_NAME_CHARS + ENTRY_OVERHEAD];
        for (;;) {
            int next = replay(at, length, head);
            if (next < 0) {
                return at;
            }
            at = next;
        }
    }

    // Applies the entry at `at`; the end of the entry, or -1 when none whole and sound is there.
    private int replay(int at, int length, byte[] head) throws IOException {
        if (length - at < 3) {
            return -1;
        }
        readFully(at, head, 0, 3);
        int utf = ((head[1] & 0xFF) << 8) | (head[2] & 0xFF);
        if (utf < 1 || utf > 3 * MAX_NAME_CHARS || length - at < ENTRY_OVERHEAD + utf) {
            return -1;
        }
        readFully(at + 3, head, 3, utf + ENTRY_OVERHEAD - 3);
        DataInputStream in = new DataInputStream(
                new ByteArrayInputStream(head, 0, utf + ENTRY_OVERHEAD));
        byte op = in.readByte();
        String name;
        try {
            name = in.readUTF();
        } catch (IOException e) {
            return -1;
        }
        int id = in.readInt();
        long time = in.readLong();
        int dataLength = in.readInt();
        int data = at + ENTRY_OVERHEAD + utf;
        if (dataLength < -1 || dataLength > length - data || !sound(op, name, id, dataLength)) {
            return -1;
        }
        if (op == OP_STATE) {
            byte[] version = new byte[4];
            readFully(data, version, 0, 4);
            Store store = (Store) stores.get(name);
            store.version = new DataInputStream(new ByteArrayInputStream(version)).readInt();
            store.nextId = id;
            store.lastModified = time;
            return data + 4;
        }
        apply(op, name, id, time, dataLength, data);
        return data + Math.max(dataLength, 0);
    }

    // Whether an entry read back can be applied as the store's own changes make them.
    private boolean sound(byte op, String name, int id, int dataLength) {
        if (name.length() < 1 || name.length() > MAX_NAME_CHARS) {
            return false;
        }
        Store store = (Store) stores.get(name);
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
            Store store = new Store(name);
            store.lastModified = time;
            stores.put(name, store);
            order.addElement(name);
            return;
        }
        if (op == OP_DROP) {
            stores.remove(name);
            order.removeElement(name);
            return;
        }
        Store store = (Store) stores.get(name);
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
    private int liveBytes() throws IOException {
        int bytes = 0;
        for (Enumeration e = stores.elements(); e.hasMoreElements();) {
            Store store = (Store) e.nextElement();
            int utf = utfLength(store.name);
            bytes += 3 * (ENTRY_OVERHEAD + utf) + 4;
            bytes += store.records.count() * (ENTRY_OVERHEAD + utf) + store.dataBytes;
        }
        return bytes;
    }

    private static int utfLength(String name) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        new DataOutputStream(bytes).writeUTF(name);
        return bytes.size() - 2;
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

    private boolean writeLive(RandomAccessFile spare) throws IOException {
        byte[] unit = new byte[COPY_UNIT];
        for (Enumeration names = order.elements(); names.hasMoreElements();) {
            Store store = (Store) stores.get(names.nextElement());
            if (!writeAll(spare, entry(OP_CREATE, store.name, 0, 0, null, 0, 0))) {
                return false;
            }
            int[] ids = store.records.ids();
            for (int i = 0; i < ids.length; i++) {
                int slot = store.records.find(ids[i]);
                int[] at = { store.records.offset(slot), store.records.length(slot) };
                byte[] head = entry(OP_PUT, store.name, ids[i], store.lastModified, unit, 0, 0);
                // The head carries the real length; the data follows in units.
                head[head.length - 4] = (byte) (at[1] >>> 24);
                head[head.length - 3] = (byte) (at[1] >>> 16);
                head[head.length - 2] = (byte) (at[1] >>> 8);
                head[head.length - 1] = (byte) at[1];
                if (!writeAll(spare, head)) {
                    return false;
                }
                for (int done = 0; done < at[1];) {
                    int count = Math.min(unit.length, at[1] - done);
                    readFully(at[0] + done, unit, 0, count);
                    if (!spare.write(unit, 0, count)) {
                        return false;
                    }
                    done += count;
                }
            }
            if (store.mode != 0
                    && !writeAll(spare, entry(OP_MODE, store.name, store.mode, 0, null, 0, 0))) {
                return false;
            }
            byte[] version = { (byte) (store.version >>> 24), (byte) (store.version >>> 16),
                    (byte) (store.version >>> 8), (byte) store.version };
            if (!writeAll(spare,
                    entry(OP_STATE, store.name, store.nextId, store.lastModified, version, 0, 4))) {
                return false;
            }
        }
        return true;
    }

    private static boolean writeAll(RandomAccessFile target, byte[] bytes) throws IOException {
        return target.write(bytes, 0, bytes.length);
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
