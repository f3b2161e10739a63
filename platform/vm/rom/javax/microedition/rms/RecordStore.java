package javax.microedition.rms;

import com.mivrel.rms.IndexedRecordStoreManager;
import java.io.IOException;
import java.util.Enumeration;
import java.util.Hashtable;

/**
 * A MIDlet suite's record store: records of bytes under ids from 1, kept by the suite's
 * IndexedRecordStoreManager across runs. Each change raises the version by one.
 */
public class RecordStore {
    // Bytes a store and each of its records count beyond their data.
    private static final int STORE_OVERHEAD = 32;
    private static final int RECORD_OVERHEAD = 8;

    private static IndexedRecordStoreManager manager;
    private static final Hashtable open = new Hashtable(); // name -> RecordStore

    private final String name;
    private int openCount;

    private RecordStore(String name) {
        this.name = name;
    }

    public static synchronized RecordStore openRecordStore(String recordStoreName,
            boolean createIfNecessary) throws RecordStoreException {
        checkName(recordStoreName);
        RecordStore store = (RecordStore) open.get(recordStoreName);
        if (store == null) {
            IndexedRecordStoreManager stores = manager();
            if (stores.find(recordStoreName) == null) {
                if (!createIfNecessary) {
                    throw new RecordStoreNotFoundException(recordStoreName);
                }
                change(IndexedRecordStoreManager.OP_CREATE, recordStoreName, 0, null, 0, 0);
            }
            store = new RecordStore(recordStoreName);
            open.put(recordStoreName, store);
        }
        store.openCount++;
        return store;
    }

    public static synchronized void deleteRecordStore(String recordStoreName)
            throws RecordStoreException {
        checkName(recordStoreName);
        if (open.get(recordStoreName) != null) {
            throw new RecordStoreException("open");
        }
        if (manager().find(recordStoreName) == null) {
            throw new RecordStoreNotFoundException(recordStoreName);
        }
        change(IndexedRecordStoreManager.OP_DROP, recordStoreName, 0, null, 0, 0);
    }

    public static synchronized String[] listRecordStores() {
        try {
            String[] names = manager().names();
            return names.length == 0 ? null : names;
        } catch (RecordStoreException e) {
            return null;
        }
    }

    public synchronized void closeRecordStore() throws RecordStoreException {
        checkOpen();
        if (--openCount == 0) {
            synchronized (RecordStore.class) {
                open.remove(name);
            }
        }
    }

    public String getName() throws RecordStoreNotOpenException {
        checkOpen();
        return name;
    }

    public synchronized int getVersion() throws RecordStoreNotOpenException {
        return store().version;
    }

    public synchronized long getLastModified() throws RecordStoreNotOpenException {
        return store().lastModified;
    }

    public synchronized int getNumRecords() throws RecordStoreNotOpenException {
        return store().records.size();
    }

    public synchronized int getSize() throws RecordStoreNotOpenException {
        IndexedRecordStoreManager.Store store = store();
        int size = STORE_OVERHEAD;
        for (Enumeration e = store.records.elements(); e.hasMoreElements();) {
            size += RECORD_OVERHEAD + ((byte[]) e.nextElement()).length;
        }
        return size;
    }

    public synchronized int getSizeAvailable() throws RecordStoreNotOpenException {
        checkOpen();
        return Math.max(0, manager.freeSpace());
    }

    public synchronized int getNextRecordID() throws RecordStoreNotOpenException {
        return store().nextId;
    }

    public synchronized int addRecord(byte[] data, int offset, int numBytes)
            throws RecordStoreException {
        checkRange(data, offset, numBytes);
        int id = store().nextId;
        change(IndexedRecordStoreManager.OP_PUT, name, id, data == null ? new byte[0] : data,
                offset, numBytes);
        return id;
    }

    public synchronized void setRecord(int recordId, byte[] newData, int offset, int numBytes)
            throws RecordStoreException {
        checkRange(newData, offset, numBytes);
        record(recordId);
        change(IndexedRecordStoreManager.OP_PUT, name, recordId,
                newData == null ? new byte[0] : newData, offset, numBytes);
    }

    public synchronized void deleteRecord(int recordId) throws RecordStoreException {
        record(recordId);
        change(IndexedRecordStoreManager.OP_DELETE, name, recordId, null, 0, 0);
    }

    public synchronized byte[] getRecord(int recordId) throws RecordStoreException {
        byte[] data = record(recordId);
        if (data.length == 0) {
            return null;
        }
        byte[] copy = new byte[data.length];
        System.arraycopy(data, 0, copy, 0, data.length);
        return copy;
    }

    public synchronized int getRecord(int recordId, byte[] buffer, int offset)
            throws RecordStoreException {
        byte[] data = record(recordId);
        System.arraycopy(data, 0, buffer, offset, data.length);
        return data.length;
    }

    public synchronized int getRecordSize(int recordId) throws RecordStoreException {
        return record(recordId).length;
    }

    private static void checkName(String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        if (name.length() < 1 || name.length() > 32) {
            throw new IllegalArgumentException("record store name");
        }
    }

    private static void checkRange(byte[] data, int offset, int numBytes) {
        if (data == null ? numBytes != 0
                : offset < 0 || numBytes < 0 || numBytes > data.length - offset) {
            throw data == null ? (RuntimeException) new NullPointerException()
                    : new ArrayIndexOutOfBoundsException();
        }
    }

    private void checkOpen() throws RecordStoreNotOpenException {
        if (openCount == 0) {
            throw new RecordStoreNotOpenException(name);
        }
    }

    private IndexedRecordStoreManager.Store store() throws RecordStoreNotOpenException {
        checkOpen();
        IndexedRecordStoreManager.Store store = manager.find(name);
        if (store == null) {
            throw new RecordStoreNotOpenException(name);
        }
        return store;
    }

    private byte[] record(int recordId) throws RecordStoreException {
        byte[] data = (byte[]) store().records.get(new Integer(recordId));
        if (data == null) {
            throw new InvalidRecordIDException(String.valueOf(recordId));
        }
        return data;
    }

    private static IndexedRecordStoreManager manager() throws RecordStoreException {
        if (manager == null) {
            String vendor = nativeGetAppProperty("MIDlet-Vendor");
            String suite = nativeGetAppProperty("MIDlet-Name");
            if (vendor == null || suite == null) {
                throw new RecordStoreException("no suite");
            }
            try {
                manager = new IndexedRecordStoreManager(vendor, suite);
            } catch (IOException e) {
                throw new RecordStoreException(e.getMessage());
            }
        }
        return manager;
    }

    private static void change(byte op, String name, int id, byte[] data, int offset, int length)
            throws RecordStoreException {
        boolean done;
        try {
            done = manager().change(op, name, id, data, offset, length,
                    System.currentTimeMillis());
        } catch (IOException e) {
            throw new RecordStoreException(e.getMessage());
        }
        if (!done) {
            throw new RecordStoreFullException();
        }
    }

    /** The number of record-store files a store is kept in. */
    static native int nativeGetFilesPerStore();

    private static native String nativeGetAppProperty(String key);
}
