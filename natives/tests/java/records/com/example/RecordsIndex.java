package com.example;

import javax.microedition.rms.InvalidRecordIDException;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordStore;

/**
 * Many records added, changed and deleted in a fixed pseudo-random order (runs of adds, then
 * deletes that empty whole ranges, then a mix), checked against a model of what each id must
 * hold: in the run that makes them (when the store "index" is new) and again in a later run,
 * which only reads the store back. Prints the records checked and those wrong.
 */
public class RecordsIndex {
    private static final int OPS = 9000;

    public static void main(String[] args) throws Exception {
        RecordStore store = RecordStore.openRecordStore("index", true);
        boolean make = store.getNumRecords() == 0;
        int[] model = new int[OPS + 2]; // per id: 0 never added, -1 deleted, else the value
        int next = 1;
        int seed = 12345;
        for (int op = 0; op < OPS; op++) {
            seed = seed * 1103515245 + 12345;
            int pick = (seed >>> 8) % (next > 1 ? next - 1 : 1) + 1;
            int value = op + 1;
            int kind = op < 3000 ? 0 : op < 4500 ? 2 : (seed >>> 4) % 3;
            if (kind == 2 && op < 4500) {
                pick = op - 2999; // ids 1..1500 in order: whole pages empty
            }
            if (kind == 0 || model[pick] <= 0) {
                if (make) {
                    store.addRecord(bytes(value), 0, 4);
                }
                model[next++] = value;
            } else if (kind == 1) {
                if (make) {
                    store.setRecord(pick, bytes(value), 0, 4);
                }
                model[pick] = value;
            } else {
                if (make) {
                    store.deleteRecord(pick);
                }
                model[pick] = -1;
            }
        }
        int live = 0;
        int wrong = 0;
        for (int id = 1; id < next; id++) {
            if (model[id] > 0) {
                live++;
            }
            try {
                byte[] data = store.getRecord(id);
                if (model[id] <= 0 || value(data) != model[id]) {
                    wrong++;
                }
            } catch (InvalidRecordIDException e) {
                if (model[id] > 0) {
                    wrong++;
                }
            }
        }
        RecordEnumeration e = store.enumerateRecords(null, null, false);
        int last = 0;
        while (e.hasNextElement()) {
            int id = e.nextRecordId();
            if (id <= last || model[id] <= 0) {
                wrong++;
            }
            last = id;
        }
        if (store.getNumRecords() != live || e.numRecords() != live
                || store.getNextRecordID() != next || store.getVersion() != OPS) {
            wrong++;
        }
        System.out.println((make ? "made " : "read ") + live + " wrong " + wrong);
        store.closeRecordStore();
    }

    private static byte[] bytes(int value) {
        return new byte[] { (byte) (value >> 24), (byte) (value >> 16), (byte) (value >> 8),
                (byte) value };
    }

    private static int value(byte[] data) {
        return (data[0] << 24) | ((data[1] & 0xFF) << 16) | ((data[2] & 0xFF) << 8)
                | (data[3] & 0xFF);
    }
}
