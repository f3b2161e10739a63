package javax.microedition.rms;

/**
 * The records of a store that pass a filter, in a comparator's order (ids ascending without
 * one), taken when made or rebuilt, or after each change while kept updated. The position lies
 * on no element at first and after reset: the next element is then the first, the previous one
 * the last.
 */
final class RecordList implements RecordEnumeration, RecordListener {
    private final RecordStore store;
    private final RecordFilter filter;
    private final RecordComparator comparator;
    private boolean updated;
    private boolean destroyed;
    private int[] ids = new int[0];
    private int index = -1;

    RecordList(RecordStore store, RecordFilter filter, RecordComparator comparator,
            boolean keepUpdated) {
        this.store = store;
        this.filter = filter;
        this.comparator = comparator;
        rebuild();
        keepUpdated(keepUpdated);
    }

    public synchronized int numRecords() {
        checkLive();
        return ids.length;
    }

    public byte[] nextRecord()
            throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        return store.getRecord(nextRecordId());
    }

    public synchronized int nextRecordId() throws InvalidRecordIDException {
        checkLive();
        if (!hasNextElement()) {
            throw new InvalidRecordIDException();
        }
        index = index < 0 ? 0 : index + 1;
        return ids[index];
    }

    public byte[] previousRecord()
            throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        return store.getRecord(previousRecordId());
    }

    public synchronized int previousRecordId() throws InvalidRecordIDException {
        checkLive();
        if (!hasPreviousElement()) {
            throw new InvalidRecordIDException();
        }
        index = index < 0 ? ids.length - 1 : index - 1;
        return ids[index];
    }

    public synchronized boolean hasNextElement() {
        checkLive();
        return index < 0 ? ids.length > 0 : index < ids.length - 1;
    }

    public synchronized boolean hasPreviousElement() {
        checkLive();
        return index < 0 ? ids.length > 0 : index > 0;
    }

    public synchronized void reset() {
        checkLive();
        index = -1;
    }

    public synchronized void rebuild() {
        checkLive();
        int current = index >= 0 && index < ids.length ? ids[index] : -1;
        int[] all;
        try {
            all = store.recordIds();
        } catch (RecordStoreNotOpenException e) {
            all = new int[0];
        }
        int count = 0;
        byte[][] data = new byte[all.length][];
        for (int i = 0; i < all.length; i++) {
            byte[] record;
            try {
                record = filter == null && comparator == null ? null : store.getRecord(all[i]);
            } catch (RecordStoreException e) {
                continue; // gone meanwhile
            }
            if (filter != null && !filter.matches(record)) {
                continue;
            }
            all[count] = all[i];
            data[count] = record;
            count++;
        }
        sort(all, data, count);
        ids = new int[count];
        System.arraycopy(all, 0, ids, 0, count);
        index = -1;
        for (int i = 0; current >= 0 && i < count; i++) {
            if (ids[i] == current) {
                index = i;
            }
        }
    }

    public synchronized void keepUpdated(boolean keepUpdated) {
        checkLive();
        if (keepUpdated == updated) {
            return;
        }
        updated = keepUpdated;
        if (keepUpdated) {
            store.addRecordListener(this);
            rebuild();
        } else {
            store.removeRecordListener(this);
        }
    }

    public synchronized boolean isKeptUpdated() {
        checkLive();
        return updated;
    }

    public synchronized void destroy() {
        checkLive();
        store.removeRecordListener(this);
        destroyed = true;
        ids = null;
    }

    public synchronized void recordAdded(RecordStore recordStore, int recordId) {
        changed();
    }

    public synchronized void recordChanged(RecordStore recordStore, int recordId) {
        changed();
    }

    public synchronized void recordDeleted(RecordStore recordStore, int recordId) {
        changed();
    }

    private void changed() {
        if (!destroyed && updated) {
            rebuild();
        }
    }

    private void checkLive() {
        if (destroyed) {
            throw new IllegalStateException("destroyed");
        }
    }

    // A stable merge sort by the comparator, or by id without one.
    private void sort(int[] keys, byte[][] data, int count) {
        int[] keyTemp = new int[count];
        byte[][] dataTemp = new byte[count][];
        for (int width = 1; width < count; width *= 2) {
            for (int low = 0; low < count - width; low += 2 * width) {
                int middle = low + width;
                int high = Math.min(low + 2 * width, count);
                int a = low;
                int b = middle;
                for (int k = low; k < high; k++) {
                    boolean fromB = a >= middle || (b < high && before(keys[b], data[b], keys[a],
                            data[a]));
                    keyTemp[k] = fromB ? keys[b] : keys[a];
                    dataTemp[k] = fromB ? data[b++] : data[a++];
                }
                System.arraycopy(keyTemp, low, keys, low, high - low);
                System.arraycopy(dataTemp, low, data, low, high - low);
            }
        }
    }

    // Whether the second-half element goes strictly before the first-half one.
    private boolean before(int key, byte[] record, int otherKey, byte[] other) {
        if (comparator == null) {
            return key < otherKey;
        }
        return comparator.compare(record, other) == RecordComparator.PRECEDES;
    }
}
