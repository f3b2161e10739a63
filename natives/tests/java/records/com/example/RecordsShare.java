package com.example;

import javax.microedition.rms.RecordStore;

/**
 * The owner of four stores: two shared (one writable), one private, one shared later. On a
 * later run it reads back what another suite changed.
 */
public class RecordsShare {
    static void make(String name, int authmode, boolean writable, String record)
            throws Exception {
        RecordStore store = RecordStore.openRecordStore(name, true, authmode, writable);
        store.addRecord(record.getBytes(), 0, record.length());
        store.closeRecordStore();
    }

    public static void main(String[] args) throws Exception {
        if (RecordStore.listRecordStores() != null) {
            RecordStore open = RecordStore.openRecordStore("open", false);
            RecordStore seen = RecordStore.openRecordStore("seen", false);
            System.out.println("back " + open.getNumRecords() + " " + new String(open.getRecord(1))
                    + " " + new String(open.getRecord(2)) + " " + open.getNextRecordID() + " "
                    + open.getVersion() + " " + seen.getNumRecords() + " "
                    + new String(seen.getRecord(1)));
            open.addRecord("mine".getBytes(), 0, 4);
            System.out.println("added " + open.getNextRecordID());
            return;
        }
        make("open", RecordStore.AUTHMODE_ANY, true, "hello");
        make("seen", RecordStore.AUTHMODE_ANY, false, "look");
        make("mine", RecordStore.AUTHMODE_PRIVATE, true, "secret");
        make("later", RecordStore.AUTHMODE_PRIVATE, true, "now");
        RecordStore later = RecordStore.openRecordStore("later", false);
        later.setMode(RecordStore.AUTHMODE_ANY, false);
        later.closeRecordStore();
        System.out.println("shared " + RecordStore.listRecordStores().length);
    }
}
