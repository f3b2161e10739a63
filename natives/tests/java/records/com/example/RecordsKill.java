package com.example;

import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;

/**
 * Adds ten records to the store "kill", each holding "rec" and its id, and prints each add as it
 * returns, or its failure; a failed add does not stop it, nor a first failed open.
 */
public class RecordsKill {
    public static void main(String[] args) throws Exception {
        RecordStore store = null;
        for (int tries = 0; store == null; tries++) {
            try {
                store = RecordStore.openRecordStore("kill", true);
            } catch (RecordStoreException e) {
                System.out.println("FAILED open " + e.getClass().getName());
                if (tries > 0) {
                    throw e;
                }
            }
        }
        for (int i = 0; i < 10; i++) {
            try {
                int id = store.getNextRecordID();
                byte[] data = ("rec" + id).getBytes();
                System.out.println("ADDED " + store.addRecord(data, 0, data.length));
            } catch (RecordStoreException e) {
                System.out.println("FAILED add " + e.getClass().getName());
            }
        }
        store.closeRecordStore();
    }
}
