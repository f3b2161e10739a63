package com.example;

import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordStore;

/**
 * Reads the store "kill" back: the ids, each record checked against "rec" and its id, then one
 * more add, which must succeed.
 */
public class RecordsCheck {
    public static void main(String[] args) throws Exception {
        String[] names = RecordStore.listRecordStores();
        System.out.println("stores " + (names == null ? 0 : names.length));
        RecordStore store = RecordStore.openRecordStore("kill", true);
        RecordEnumeration e = store.enumerateRecords(null, null, false);
        StringBuffer ids = new StringBuffer("ids");
        while (e.hasNextElement()) {
            int id = e.nextRecordId();
            String data = new String(store.getRecord(id));
            ids.append(' ').append(id);
            if (!data.equals("rec" + id)) {
                ids.append("(WRONG ").append(data).append(')');
            }
        }
        System.out.println(ids.toString());
        byte[] more = "more".getBytes();
        System.out.println("added " + store.addRecord(more, 0, more.length));
        store.closeRecordStore();
    }
}
