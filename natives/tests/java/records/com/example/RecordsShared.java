package com.example;

import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreNotFoundException;

/**
 * Another suite's MIDlet: reads the stores the owner shares, changes the records of the writable
 * one, and is refused the rest.
 */
public class RecordsShared {
    static void open(String name, String vendor, String suite) throws Exception {
        try {
            RecordStore store = RecordStore.openRecordStore(name, vendor, suite);
            System.out.println(name + " " + new String(store.getRecord(1)));
            store.closeRecordStore();
        } catch (SecurityException e) {
            System.out.println(name + " refused");
        } catch (RecordStoreNotFoundException e) {
            System.out.println(name + " not found");
        }
    }

    static String change(RecordStore store, int what) throws Exception {
        try {
            if (what == 0) {
                store.addRecord("added".getBytes(), 0, 5);
            } else if (what == 1) {
                store.addRecord("gone".getBytes(), 0, 4);
            } else if (what == 2) {
                store.setRecord(1, "set".getBytes(), 0, 3);
            } else if (what == 3) {
                store.deleteRecord(3);
            } else {
                store.setMode(RecordStore.AUTHMODE_PRIVATE, false);
            }
            return " changed";
        } catch (SecurityException e) {
            return " refused";
        }
    }

    public static void main(String[] args) throws Exception {
        RecordStore open = RecordStore.openRecordStore("open", "Maker", "Game");
        RecordStore seen = RecordStore.openRecordStore("seen", "Maker", "Game");
        StringBuffer out = new StringBuffer("changes");
        for (int what = 0; what < 5; what++) {
            out.append(change(open, what)).append(change(seen, what));
        }
        System.out.println(out.toString());
        RecordEnumeration e = open.enumerateRecords(null, null, false);
        System.out.println("open " + open.getNumRecords() + " " + e.numRecords() + " "
                + new String(open.getRecord(1)) + " " + new String(open.getRecord(2)) + " "
                + open.getNextRecordID() + " "
                + (open == RecordStore.openRecordStore("open", "Maker", "Game")) + " "
                + new String(seen.getRecord(1)) + " " + seen.getNumRecords() + " "
                + (open.getSizeAvailable() > 0) + " " + seen.getSizeAvailable());
        open("mine", "Maker", "Game");
        open("later", "Maker", "Game");
        open("absent", "Maker", "Game");
        open("open", "Nobody", "Game");
        open("open", "Other", "Board");
        try {
            RecordStore.openRecordStore("open", null, "Game");
        } catch (NullPointerException npe) {
            System.out.println("no vendor");
        }
        RecordStore own = RecordStore.openRecordStore("open", true);
        own.addRecord("own".getBytes(), 0, 3);
        System.out.println("own " + (own != open) + " " + new String(own.getRecord(1)) + " "
                + new String(open.getRecord(1)) + " " + RecordStore.listRecordStores().length);
    }
}
