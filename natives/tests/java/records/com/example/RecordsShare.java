package com.example;

import javax.microedition.rms.RecordStore;

/** The owner of four stores: two shared (one writable), one private, one shared later. */
public class RecordsShare {
    static void make(String name, int authmode, boolean writable, String record)
            throws Exception {
        RecordStore store = RecordStore.openRecordStore(name, true, authmode, writable);
        store.addRecord(record.getBytes(), 0, record.length());
        store.closeRecordStore();
    }

    public static void main(String[] args) throws Exception {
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
