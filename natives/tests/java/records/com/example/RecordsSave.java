package com.example;

import javax.microedition.rms.RecordStore;

/** One 1000-byte record saved 3000 times, then read back. */
public class RecordsSave {
    public static void main(String[] args) throws Exception {
        RecordStore store = RecordStore.openRecordStore("save", true);
        byte[] data = new byte[1000];
        int id = store.addRecord(data, 0, data.length);
        for (int i = 1; i <= 3000; i++) {
            data[0] = (byte) i;
            data[999] = (byte) (i >> 8);
            store.setRecord(id, data, 0, data.length);
        }
        byte[] back = store.getRecord(id);
        System.out.println("saved " + store.getVersion() + " " + store.getNumRecords() + " "
                + (back[0] == (byte) 3000 && back[999] == (byte) (3000 >> 8)));
        store.closeRecordStore();
    }
}
