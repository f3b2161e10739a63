package com.example;

import javax.microedition.rms.InvalidRecordIDException;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreFullException;
import javax.microedition.rms.RecordStoreNotFoundException;

/** The second run: reads the store back, then fills it up to the suite's quota. */
public class RecordsRead {
    public static void main(String[] args) throws Exception {
        try {
            RecordStore.openRecordStore("missing", false);
        } catch (RecordStoreNotFoundException e) {
            System.out.println("missing not found");
        }
        String[] names = RecordStore.listRecordStores();
        System.out.println("stores " + names.length + " " + names[0]);
        RecordStore store = RecordStore.openRecordStore("scores", false);
        System.out.println("reopened " + store.getNumRecords() + " " + store.getVersion() + " "
                + store.getSize() + " " + store.getNextRecordID());
        System.out.println("record 1 " + new String(store.getRecord(1)) + " "
                + store.getRecordSize(1));
        System.out.println("record 2 " + new String(store.getRecord(2)));
        try {
            store.getRecord(3);
        } catch (InvalidRecordIDException e) {
            System.out.println("record 3 deleted");
        }
        int added = 0;
        int before = store.getSizeAvailable();
        try {
            while (added < 100) {
                store.addRecord(new byte[1000], 0, 1000);
                ++added;
            }
            System.out.println("never full");
        } catch (RecordStoreFullException e) {
            System.out.println("full after " + added + " " + (before > 1000 * added)
                    + " " + (store.getSizeAvailable() < 1100));
        }
        System.out.println("kept " + store.getNumRecords() + " " + store.getNextRecordID());
        store.closeRecordStore();
    }
}
