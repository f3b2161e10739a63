package com.mivrel.rms;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.util.Hashtable;
import java.util.Vector;

/**
 * The record stores of one suite, kept as a log of changes in the suite's second record-store
 * file: each change is appended inside the suite's commit bracket, and the stores are the log
 * replayed. A change that the suite's quota has no room for is cut off again and refused.
 */
public final class IndexedRecordStoreManager {
    public static final byte OP_CREATE = 1;
    public static final byte OP_PUT = 2;
    public static final byte OP_DELETE = 3;
    public static final byte OP_DROP = 4;

    private static final byte LOG_FILE = 1;

    private final String vendor;
    private final String suite;
    private final String fileName;
    private final Hashtable stores = new Hashtable(); // name -> Store
    private final Vector order = new Vector(); // names in creation order

    /** One store's state as the log leaves it. */
    public static final class Store {
        public final String name;
        public int version;
        public long lastModified;
        public int nextId = 1;
        public final Hashtable records = new Hashtable(); // Integer -> byte[]

        Store(String name) {
            this.name = name;
        }
    }

    public IndexedRecordStoreManager(String vendor, String suite) throws IOException {
        this.vendor = vendor;
        this.suite = suite;
        fileName = nativeGetFileName(vendor, suite, LOG_FILE);
        if (fileName == null) {
            throw new IOException("no record-store file for the suite");
        }
        load();
    }

    public Store find(String name) {
        return (Store) stores.get(name);
    }

    public String[] names() {
        String[] names = new String[order.size()];
        order.copyInto(names);
        return names;
    }

    public int freeSpace() {
        return nativeGetFreeSpace(vendor, suite);
    }

    /**
     * Appends the change and applies it; false (nothing changed) when the quota has no room.
     */
    public boolean change(byte op, String name, int id, byte[] data, int offset, int length,
            long time) throws IOException {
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
        byte[] entry = bytes.toByteArray();
        nativeBeginCommit(vendor, suite);
        try {
            RandomAccessFile file = RandomAccessFile.open(fileName, RandomAccessFile.CREATE);
            if (file == null) {
                throw new IOException("cannot open " + fileName);
            }
            try {
                int end = file.length();
                file.seek(end);
                if (!file.write(entry, 0, entry.length)) {
                    file.truncate(end);
                    return false;
                }
            } finally {
                file.close();
            }
        } finally {
            nativeEndCommit(vendor, suite);
        }
        apply(new DataInputStream(new ByteArrayInputStream(entry)));
        return true;
    }

    private void load() throws IOException {
        RandomAccessFile file = RandomAccessFile.open(fileName, RandomAccessFile.READ);
        if (file == null) {
            return;
        }
        byte[] log;
        try {
            log = new byte[file.length()];
            int at = 0;
            while (at < log.length) {
                int count = file.read(log, at, log.length - at);
                if (count <= 0) {
                    throw new IOException("short record-store file");
                }
                at += count;
            }
        } finally {
            file.close();
        }
        DataInputStream in = new DataInputStream(new ByteArrayInputStream(log));
        while (in.available() > 0) {
            apply(in);
        }
    }

    private void apply(DataInputStream in) throws IOException {
        byte op = in.readByte();
        String name = in.readUTF();
        int id = in.readInt();
        long time = in.readLong();
        int length = in.readInt();
        byte[] data = null;
        if (length >= 0) {
            data = new byte[length];
            in.readFully(data);
        }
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
        if (store == null) {
            throw new IOException("record-store file names an unknown store");
        }
        if (op == OP_PUT) {
            store.records.put(new Integer(id), data);
            if (id >= store.nextId) {
                store.nextId = id + 1;
            }
        } else {
            store.records.remove(new Integer(id));
        }
        store.version++;
        store.lastModified = time;
    }

    private static native int nativeGetFreeSpace(String vendor, String suite);

    private static native String nativeGetFileName(String vendor, String suite, byte type);

    private static native void nativeBeginCommit(String vendor, String suite);

    private static native void nativeEndCommit(String vendor, String suite);
}
