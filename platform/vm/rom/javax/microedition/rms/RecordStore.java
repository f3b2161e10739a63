package javax.microedition.rms;

import com.mivrel.rms.IndexedRecordStoreManager;
import java.io.IOException;
import java.util.Hashtable;
import java.util.Vector;

/**
 * A MIDlet suite's record store: records of bytes under ids from 1, kept by the suite's
 * IndexedRecordStoreManager across runs. Each change raises the version by one. One lock, the
 * class's, guards every store of the suite, so threads writing two stores do not meet in the
 * shared file; listeners are told of a change after the lock is let go. Another suite's store
 * opens only when its owner made it AUTHMODE_ANY, and is read as the owner left it; its records
 * change only where the owner made it writable.
 */
public class RecordStore {
    public static final int AUTHMODE_PRIVATE = 0;
    public static final int AUTHMODE_ANY = 1;

    // Bytes a store and each of its records count beyond their data.
    private static final int STORE_OVERHEAD = 32;
    private static final int RECORD_OVERHEAD = 8;

    private static final Object LOCK = RecordStore.class;
    private static final int ADDED = 0;
    private static final int CHANGED = 1;
    private static final int DELETED = 2;
    private static IndexedRecordStoreManager manager;
    private static final Vector open = new Vector(); // the RecordStore of each open name
    private static Hashtable others; // vendor "\n" suite -> manager, made at the first use
    private static final byte[] NO_DATA = new byte[0];

    private final String name;
    private final IndexedRecordStoreManager owner; // another suite's stores; null for our own
    private int openCount;
    private final Vector listeners = new Vector();

    private RecordStore(String name, IndexedRecordStoreManager owner) {
        this.name = name;
        this.owner = owner;
    }

    public static RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary)
            throws RecordStoreException {
        return openRecordStore(recordStoreName, createIfNecessary, AUTHMODE_PRIVATE, true);
    }

    public static RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary,
            int authmode, boolean writable) throws RecordStoreException {
        checkName(recordStoreName);
        checkMode(authmode);
        synchronized (LOCK) {
            RecordStore store = findOpen(recordStoreName, null);
            if (store == null) {
                IndexedRecordStoreManager stores = manager();
                if (stores.find(recordStoreName) == null) {
                    if (!createIfNecessary) {
                        throw new RecordStoreNotFoundException(recordStoreName);
                    }
                    change(IndexedRecordStoreManager.OP_CREATE, recordStoreName, 0, null, 0, 0);
                    if (authmode != AUTHMODE_PRIVATE || !writable) {
                        change(IndexedRecordStoreManager.OP_MODE, recordStoreName,
                                IndexedRecordStoreManager.mode(authmode, writable), null, 0, 0);
                    }
                }
                store = new RecordStore(recordStoreName, null);
                open.addElement(store);
            }
            store.openCount++;
            return store;
        }
    }

    /**
     * A store of the suite named by vendor and suite. The suite's own stores open as by name;
     * another suite's store opens only when its owner made it AUTHMODE_ANY (SecurityException
     * otherwise). Its records change only where the owner made it writable (SecurityException
     * otherwise); its mode stays the owner's.
     */
    public static RecordStore openRecordStore(String recordStoreName, String vendorName,
            String suiteName) throws RecordStoreException {
        checkName(recordStoreName);
        if (vendorName == null || suiteName == null) {
            throw new NullPointerException("vendor or suite");
        }
        if (vendorName.equals(nativeGetAppProperty("MIDlet-Vendor"))
                && suiteName.equals(nativeGetAppProperty("MIDlet-Name"))) {
            return openRecordStore(recordStoreName, false);
        }
        synchronized (LOCK) {
            IndexedRecordStoreManager stores = other(vendorName, suiteName);
            IndexedRecordStoreManager.Store shared = stores == null ? null
                    : stores.find(recordStoreName);
            if (shared == null) {
                throw new RecordStoreNotFoundException(recordStoreName);
            }
            if (shared.authmode() != AUTHMODE_ANY) {
                throw new SecurityException(recordStoreName);
            }
            RecordStore store = findOpen(recordStoreName, stores);
            if (store == null) {
                store = new RecordStore(recordStoreName, stores);
                open.addElement(store);
            }
            store.openCount++;
            return store;
        }
    }

    public static void deleteRecordStore(String recordStoreName) throws RecordStoreException {
        checkName(recordStoreName);
        synchronized (LOCK) {
            if (findOpen(recordStoreName, null) != null) {
                throw new RecordStoreException("open");
            }
            if (manager().find(recordStoreName) == null) {
                throw new RecordStoreNotFoundException(recordStoreName);
            }
            change(IndexedRecordStoreManager.OP_DROP, recordStoreName, 0, null, 0, 0);
        }
    }

    public static String[] listRecordStores() {
        synchronized (LOCK) {
            try {
                String[] names = manager().names();
                return names.length == 0 ? null : names;
            } catch (RecordStoreException e) {
                return null;
            }
        }
    }

    public void setMode(int authmode, boolean writable) throws RecordStoreException {
        checkMode(authmode);
        synchronized (LOCK) {
            checkOwner(store());
            change(IndexedRecordStoreManager.OP_MODE, name,
                    IndexedRecordStoreManager.mode(authmode, writable), null, 0, 0);
        }
    }

    public void closeRecordStore() throws RecordStoreException {
        synchronized (LOCK) {
            checkOpen();
            if (--openCount == 0) {
                open.removeElement(this);
                listeners.removeAllElements();
            }
        }
    }

    public String getName() throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            checkOpen();
            return name;
        }
    }

    public int getVersion() throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            return store().version();
        }
    }

    public long getLastModified() throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            return store().lastModified();
        }
    }

    public int getNumRecords() throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            return store().count();
        }
    }

    public int getSize() throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            IndexedRecordStoreManager.Store store = store();
            return STORE_OVERHEAD + RECORD_OVERHEAD * store.count() + store.dataBytes();
        }
    }

    public int getSizeAvailable() throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            // Another suite's read-only store cannot grow here, whatever its owner has left.
            if (owner != null && !store().writable()) {
                return 0;
            }
            int free = stores().freeSpace();
            return free > 0 ? free : 0;
        }
    }

    public int getNextRecordID() throws RecordStoreNotOpenException, RecordStoreException {
        synchronized (LOCK) {
            return store().nextId();
        }
    }

    public int addRecord(byte[] data, int offset, int numBytes) throws RecordStoreException {
        checkRange(data, offset, numBytes);
        int id;
        synchronized (LOCK) {
            id = checkWritable(store()).nextId();
            change(stores(), IndexedRecordStoreManager.OP_PUT, name, id,
                    data == null ? NO_DATA : data, offset, numBytes);
        }
        tell(ADDED, id);
        return id;
    }

    public void setRecord(int recordId, byte[] newData, int offset, int numBytes)
            throws RecordStoreException {
        checkRange(newData, offset, numBytes);
        synchronized (LOCK) {
            checkWritable(store());
            length(recordId);
            change(stores(), IndexedRecordStoreManager.OP_PUT, name, recordId,
                    newData == null ? NO_DATA : newData, offset, numBytes);
        }
        tell(CHANGED, recordId);
    }

    public void deleteRecord(int recordId) throws RecordStoreException {
        synchronized (LOCK) {
            checkWritable(store());
            length(recordId);
            change(stores(), IndexedRecordStoreManager.OP_DELETE, name, recordId, null, 0, 0);
        }
        tell(DELETED, recordId);
    }

    public byte[] getRecord(int recordId) throws RecordStoreException {
        synchronized (LOCK) {
            int length = length(recordId);
            if (length == 0) {
                return null;
            }
            byte[] copy = new byte[length];
            read(recordId, copy, 0);
            return copy;
        }
    }

    public int getRecord(int recordId, byte[] buffer, int offset) throws RecordStoreException {
        synchronized (LOCK) {
            int length = length(recordId);
            if (offset < 0 || offset > buffer.length || length > buffer.length - offset) {
                throw new ArrayIndexOutOfBoundsException();
            }
            return read(recordId, buffer, offset);
        }
    }

    public int getRecordSize(int recordId) throws RecordStoreException {
        synchronized (LOCK) {
            return length(recordId);
        }
    }

    public RecordEnumeration enumerateRecords(RecordFilter filter, RecordComparator comparator,
            boolean keepUpdated) throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            checkOpen();
        }
        return new RecordList(this, filter, comparator, keepUpdated);
    }

    public void addRecordListener(RecordListener listener) {
        synchronized (LOCK) {
            if (openCount > 0 && listener != null && !listeners.contains(listener)) {
                listeners.addElement(listener);
            }
        }
    }

    public void removeRecordListener(RecordListener listener) {
        synchronized (LOCK) {
            listeners.removeElement(listener);
        }
    }

    /** The ids of the store's records, in no particular order. */
    int[] recordIds() throws RecordStoreNotOpenException {
        synchronized (LOCK) {
            return store().ids();
        }
    }

    private void tell(int what, int recordId) {
        RecordListener[] told;
        synchronized (LOCK) {
            told = new RecordListener[listeners.size()];
            listeners.copyInto(told);
        }
        for (int i = 0; i < told.length; i++) {
            if (what == ADDED) {
                told[i].recordAdded(this, recordId);
            } else if (what == CHANGED) {
                told[i].recordChanged(this, recordId);
            } else {
                told[i].recordDeleted(this, recordId);
            }
        }
    }

    private static RecordStore findOpen(String name, IndexedRecordStoreManager owner) {
        for (int i = 0; i < open.size(); i++) {
            RecordStore store = (RecordStore) open.elementAt(i);
            if (store.owner == owner && store.name.equals(name)) {
                return store;
            }
        }
        return null;
    }

    private static void checkName(String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        if (name.length() < 1 || name.length() > 32) {
            throw new IllegalArgumentException("record store name");
        }
    }

    private static void checkMode(int authmode) {
        if (authmode != AUTHMODE_PRIVATE && authmode != AUTHMODE_ANY) {
            throw new IllegalArgumentException("authmode");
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

    private IndexedRecordStoreManager stores() {
        return owner != null ? owner : manager;
    }

    // Only the owner sets a store's mode.
    private IndexedRecordStoreManager.Store checkOwner(IndexedRecordStoreManager.Store store) {
        if (owner != null) {
            throw new SecurityException("only the owner sets the mode");
        }
        return store;
    }

    // Another suite changes records only where the owner made the store writable.
    private IndexedRecordStoreManager.Store checkWritable(IndexedRecordStoreManager.Store store) {
        if (owner != null && !store.writable()) {
            throw new SecurityException("read-only record store");
        }
        return store;
    }

    private IndexedRecordStoreManager.Store store() throws RecordStoreNotOpenException {
        checkOpen();
        IndexedRecordStoreManager.Store store = stores().find(name);
        if (store == null) {
            throw new RecordStoreNotOpenException(name);
        }
        return store;
    }

    private int length(int recordId) throws RecordStoreException {
        int length = store().length(recordId);
        if (length < 0) {
            throw new InvalidRecordIDException(String.valueOf(recordId));
        }
        return length;
    }

    private int read(int recordId, byte[] buffer, int offset) throws RecordStoreException {
        try {
            return stores().read(store(), recordId, buffer, offset);
        } catch (IOException e) {
            throw new RecordStoreException(e.getMessage());
        }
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

    // The stores of another suite, kept for the run; null when the suite or its log is absent.
    private static IndexedRecordStoreManager other(String vendor, String suite)
            throws RecordStoreException {
        String key = vendor + "\n" + suite;
        if (others == null) {
            others = new Hashtable();
        }
        IndexedRecordStoreManager stores = (IndexedRecordStoreManager) others.get(key);
        if (stores == null) {
            try {
                stores = IndexedRecordStoreManager.openShared(vendor, suite);
            } catch (IOException e) {
                throw new RecordStoreException(e.getMessage());
            }
            if (stores != null) {
                others.put(key, stores);
            }
        }
        return stores;
    }

    private static void change(byte op, String name, int id, byte[] data, int offset, int length)
            throws RecordStoreException {
        change(manager(), op, name, id, data, offset, length);
    }

    private static void change(IndexedRecordStoreManager stores, byte op, String name, int id,
            byte[] data, int offset, int length) throws RecordStoreException {
        boolean done;
        try {
            done = stores.change(op, name, id, data, offset, length,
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
