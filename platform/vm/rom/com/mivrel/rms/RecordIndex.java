package com.mivrel.rms;

/**
 * Where each record of a store lies in the log: id to offset and length, in three int arrays
 * probed linearly, about 24 bytes a record however many there are, where a Hashtable of
 * boxed keys and values took several objects each.
 */
final class RecordIndex {
    private int[] ids = new int[16]; // 0: a free slot; record ids are above 0
    private int[] offsets = new int[16];
    private int[] lengths = new int[16];
    private int count;

    int count() {
        return count;
    }

    /** The slot of the id, or -1. */
    int find(int id) {
        int mask = ids.length - 1;
        for (int slot = hash(id) & mask;; slot = (slot + 1) & mask) {
            if (ids[slot] == id) {
                return slot;
            }
            if (ids[slot] == 0) {
                return -1;
            }
        }
    }

    int offset(int slot) {
        return offsets[slot];
    }

    int length(int slot) {
        return lengths[slot];
    }

    void put(int id, int offset, int length) {
        if (2 * (count + 1) > ids.length) {
            grow();
        }
        int mask = ids.length - 1;
        int slot = hash(id) & mask;
        while (ids[slot] != 0 && ids[slot] != id) {
            slot = (slot + 1) & mask;
        }
        if (ids[slot] == 0) {
            count++;
        }
        ids[slot] = id;
        offsets[slot] = offset;
        lengths[slot] = length;
    }

    void remove(int id) {
        int slot = find(id);
        if (slot < 0) {
            return;
        }
        count--;
        // Moves back the entries after it that would no longer be found past the hole
        int mask = ids.length - 1;
        int hole = slot;
        for (int next = (slot + 1) & mask; ids[next] != 0; next = (next + 1) & mask) {
            int home = hash(ids[next]) & mask;
            boolean between = hole <= next ? hole < home && home <= next
                    : hole < home || home <= next;
            if (!between) {
                ids[hole] = ids[next];
                offsets[hole] = offsets[next];
                lengths[hole] = lengths[next];
                hole = next;
            }
        }
        ids[hole] = 0;
    }

    int[] ids() {
        int[] out = new int[count];
        int n = 0;
        for (int slot = 0; slot < ids.length; slot++) {
            if (ids[slot] != 0) {
                out[n++] = ids[slot];
            }
        }
        return out;
    }

    private void grow() {
        int[] oldIds = ids;
        int[] oldOffsets = offsets;
        int[] oldLengths = lengths;
        ids = new int[oldIds.length * 2];
        offsets = new int[ids.length];
        lengths = new int[ids.length];
        count = 0;
        for (int slot = 0; slot < oldIds.length; slot++) {
            if (oldIds[slot] != 0) {
                put(oldIds[slot], oldOffsets[slot], oldLengths[slot]);
            }
        }
    }

    private static int hash(int id) {
        int h = id * -1640531527;
        return h ^ (h >>> 16);
    }
}
