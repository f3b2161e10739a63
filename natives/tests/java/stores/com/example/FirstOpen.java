package com.example;

import java.lang.ref.WeakReference;
import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

/**
 * Measures the heap the first record-store open of a run takes: after a full collection the
 * young part is empty, so the free memory before and after the open differs by all it
 * allocated (objects and class records) unless a collection ran meanwhile, which the clearing of
 * a weak reference to garbage made before shows. Prints "first-open: made|read <bytes> kept
 * <bytes> records <n>", with " collected" when a collection ran; a run that finds the store
 * "first" empty then adds "FirstOpen-Records" records of 40 bytes and changes a third of them.
 */
public class FirstOpen extends MIDlet {
    protected void startApp() {
        Runtime runtime = Runtime.getRuntime();
        try {
            System.gc();
            WeakReference garbage = new WeakReference(new Object());
            long before = runtime.freeMemory();
            RecordStore store = RecordStore.openRecordStore("first", true);
            long after = runtime.freeMemory();
            boolean collected = garbage.get() == null;
            System.gc();
            long kept = before - runtime.freeMemory();
            int records = store.getNumRecords();
            System.out.println("first-open: " + (records == 0 ? "made " : "read ")
                    + (before - after) + " kept " + kept + " records " + records
                    + (collected ? " collected" : ""));
            if (records == 0) {
                int count = Integer.parseInt(getAppProperty("FirstOpen-Records"));
                byte[] data = new byte[40];
                for (int i = 0; i < count; i++) {
                    data[0] = (byte) i;
                    store.addRecord(data, 0, data.length);
                }
                for (int id = 1; id <= count; id += 3) {
                    store.setRecord(id, data, 0, 20);
                }
            }
            store.closeRecordStore();
        } catch (Exception e) {
            System.out.println("first-open: " + e);
            System.exit(2);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
