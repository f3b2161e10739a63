package com.example;

import javax.microedition.rms.RecordStore;

/** Two threads adding 400 records each to a store of their own. */
public class RecordsRace implements Runnable {
    private final String name;
    private int failed;

    RecordsRace(String name) {
        this.name = name;
    }

    public void run() {
        try {
            RecordStore store = RecordStore.openRecordStore(name, true);
            byte[] data = new byte[40];
            for (int i = 0; i < 400; i++) {
                try {
                    store.addRecord(data, 0, data.length);
                } catch (Exception e) {
                    failed++;
                }
            }
            store.closeRecordStore();
        } catch (Exception e) {
            failed = -1;
        }
    }

    public static void main(String[] args) throws Exception {
        RecordsRace a = new RecordsRace("left");
        RecordsRace b = new RecordsRace("right");
        Thread ta = new Thread(a);
        Thread tb = new Thread(b);
        ta.start();
        tb.start();
        ta.join();
        tb.join();
        RecordStore left = RecordStore.openRecordStore("left", false);
        RecordStore right = RecordStore.openRecordStore("right", false);
        System.out.println("failed " + a.failed + " " + b.failed + " kept "
                + left.getNumRecords() + " " + right.getNumRecords());
    }
}
