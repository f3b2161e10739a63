package com.example;

import com.mivrel.rms.IndexedRecordStoreManager;

/** A MIDlet reaching for the suite store's own record-store manager. */
public class RecordsSpy {
    public static void main(String[] args) throws Exception {
        try {
            new IndexedRecordStoreManager("Maker", "Game");
            System.out.println("made");
        } catch (SecurityException e) {
            System.out.println("refused");
        }
    }
}
