package com.example;

import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordStore;

/**
 * A store larger than the Java heap could hold as arrays: RecordsBigWrite adds 4000 records of
 * 300 bytes first; both read every record back and count their bytes.
 */
public class RecordsBig {
    public static void main(String[] args) throws Exception {
        run(false);
    }

    static void run(boolean write) throws Exception {
        RecordStore store = RecordStore.openRecordStore("big", true);
        if (write) {
            byte[] data = new byte[300];
            for (int i = 0; i < 4000; i++) {
                data[0] = (byte) i;
                store.addRecord(data, 0, data.length);
            }
        }
        long bytes = 0;
        int wrong = 0;
        RecordEnumeration e = store.enumerateRecords(null, null, false);
        while (e.hasNextElement()) {
            int id = e.nextRecordId();
            byte[] record = store.getRecord(id);
            bytes += record.length;
            if (record[0] != (byte) (id - 1)) {
                wrong++;
            }
        }
        System.out.println("records " + store.getNumRecords() + " bytes " + bytes + " wrong "
                + wrong + " size " + store.getSize());
        store.closeRecordStore();
    }
}
