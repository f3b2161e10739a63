package com.example;

import javax.microedition.rms.InvalidRecordIDException;
import javax.microedition.rms.RecordComparator;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordFilter;
import javax.microedition.rms.RecordListener;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreNotFoundException;

/** Enumerations with a filter and a comparator, kept updated or not, listeners and modes. */
public class RecordsApi implements RecordFilter, RecordComparator, RecordListener {
    private final StringBuffer heard = new StringBuffer();

    public boolean matches(byte[] candidate) {
        return candidate != null && candidate[0] != 'x';
    }

    public int compare(byte[] a, byte[] b) {
        int c = new String(a).compareTo(new String(b));
        return c < 0 ? PRECEDES : c > 0 ? FOLLOWS : EQUIVALENT;
    }

    public void recordAdded(RecordStore store, int id) {
        heard.append(" added ").append(id);
    }

    public void recordChanged(RecordStore store, int id) {
        heard.append(" changed ").append(id);
    }

    public void recordDeleted(RecordStore store, int id) {
        heard.append(" deleted ").append(id);
    }

    static String walk(RecordEnumeration e) throws Exception {
        StringBuffer out = new StringBuffer();
        e.reset();
        while (e.hasNextElement()) {
            out.append(new String(e.nextRecord())).append(',');
        }
        return out.toString();
    }

    static void add(RecordStore store, String text) throws Exception {
        store.addRecord(text.getBytes(), 0, text.length());
    }

    public static void main(String[] args) throws Exception {
        RecordsApi api = new RecordsApi();
        RecordStore store = RecordStore.openRecordStore("api", true, RecordStore.AUTHMODE_ANY,
                false);
        store.addRecordListener(api);
        add(store, "pear");
        add(store, "xenon");
        add(store, "apple");
        RecordEnumeration all = store.enumerateRecords(null, null, false);
        RecordEnumeration sorted = store.enumerateRecords(api, api, true);
        System.out.println("all " + all.numRecords() + " " + walk(all));
        System.out.println("sorted " + sorted.numRecords() + " " + walk(sorted));
        sorted.reset();
        System.out.println("last " + new String(sorted.previousRecord()) + " "
                + sorted.hasPreviousElement());
        add(store, "fig");
        store.setRecord(1, "banana".getBytes(), 0, 6);
        store.deleteRecord(3);
        System.out.println("updated " + walk(sorted) + " stale " + all.numRecords());
        all.rebuild();
        System.out.println("rebuilt " + walk(all));
        try {
            all.nextRecordId();
            System.out.println("past the end");
        } catch (InvalidRecordIDException e) {
            System.out.println("end");
        }
        all.destroy();
        try {
            all.hasNextElement();
        } catch (IllegalStateException e) {
            System.out.println("destroyed");
        }
        System.out.println("heard" + api.heard);
        store.removeRecordListener(api);
        add(store, "kiwi");
        store.setMode(RecordStore.AUTHMODE_PRIVATE, true);
        try {
            store.setMode(7, true);
        } catch (IllegalArgumentException e) {
            System.out.println("mode refused");
        }
        RecordStore same = RecordStore.openRecordStore("api", "Maker", "Game");
        System.out.println("same suite " + (same == store) + " " + same.getNumRecords());
        try {
            RecordStore.openRecordStore("api", "Other", "Game");
        } catch (RecordStoreNotFoundException e) {
            System.out.println("other suite not found");
        }
        System.out.println("heard after removal" + api.heard.toString().endsWith("deleted 3"));
    }
}
