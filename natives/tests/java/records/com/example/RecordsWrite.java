package com.example;

import javax.microedition.rms.RecordStore;

/** The first run: makes a store, adds, changes and deletes records, closes it. */
public class RecordsWrite {
    public static void main(String[] args) throws Exception {
        RecordStore store = RecordStore.openRecordStore("scores", true);
        System.out.println("new " + store.getNumRecords() + " " + store.getVersion() + " "
                + store.getSize() + " " + store.getNextRecordID());
        int first = store.addRecord("alpha".getBytes(), 0, 5);
        int second = store.addRecord("beta-gamma".getBytes(), 5, 5);
        int third = store.addRecord(new byte[] { 1, 2, 3 }, 0, 3);
        store.setRecord(first, "ALPHA!".getBytes(), 0, 6);
        store.deleteRecord(third);
        System.out.println("ids " + first + " " + second + " " + third);
        System.out.println("written " + store.getNumRecords() + " " + store.getVersion() + " "
                + store.getSize() + " " + store.getNextRecordID());
        try {
            store.addRecord(new byte[4], 2, 3);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("range refused");
        }
        store.closeRecordStore();
        try {
            store.getVersion();
        } catch (javax.microedition.rms.RecordStoreNotOpenException e) {
            System.out.println("closed");
        }
    }
}
