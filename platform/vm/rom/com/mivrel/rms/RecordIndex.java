package com.mivrel.rms;

/**
 * Where each record of a store lies in the log: id to offset and length, as triples sorted by id
 * in pages of up to 256 records, about 12 bytes a record. A full page splits and a new last page
 * is made at its full size, so growing never copies the whole index: a log replayed at a store's
 * first open leaves no garbage but the first page's few doublings. A slot names a record's page
 * and place until the index next changes.
 */
final class RecordIndex {
    private static final int SHIFT = 8;
    private static final int PAGE = 1 << SHIFT; // records a page holds
    private static final int FIRST = 8; // records the first page holds at first

    private int[][] pages; // null until the first record; each: id, offset, length per record
    private int[] sizes; // records in each page
    private int pageCount;
    private int count;

    int count() {
        return count;
    }

    /** The slot of the id, or -1. */
    int find(int id) {
        int p = pageOf(id);
        if (p < 0) {
            return -1;
        }
        int i = search(pages[p], sizes[p], id);
        return i < 0 ? -1 : (p << SHIFT) | i;
    }

    int offset(int slot) {
        return pages[slot >>> SHIFT][3 * (slot & (PAGE - 1)) + 1];
    }

    int length(int slot) {
        return pages[slot >>> SHIFT][3 * (slot & (PAGE - 1)) + 2];
    }

    int id(int slot) {
        return pages[slot >>> SHIFT][3 * (slot & (PAGE - 1))];
    }

    /** The slot of the lowest id, or -1 when there is no record. */
    int first() {
        return count == 0 ? -1 : next(-1);
    }

    /** The slot of the next higher id after the slot, or -1 after the last. */
    int next(int slot) {
        int p = slot < 0 ? 0 : slot >>> SHIFT;
        int i = slot < 0 ? 0 : (slot & (PAGE - 1)) + 1;
        for (; p < pageCount; p++, i = 0) {
            if (i < sizes[p]) {
                return (p << SHIFT) | i;
            }
        }
        return -1;
    }

    void put(int id, int offset, int length) {
        if (pageCount == 0) {
            pages = new int[4][];
            sizes = new int[4];
            pages[0] = new int[3 * FIRST];
            pageCount = 1;
        }
        int p = pageOf(id);
        if (p < 0) {
            p = 0;
        }
        int[] page = pages[p];
        int i = search(page, sizes[p], id);
        if (i >= 0) {
            page[3 * i + 1] = offset;
            page[3 * i + 2] = length;
            return;
        }
        i = -i - 1;
        if (sizes[p] == PAGE) {
            if (i == PAGE && p == pageCount - 1) {
                // Ids mostly come in rising order: a new last page, not half of this one
                addPage(p + 1, new int[3 * PAGE], 0);
                p++;
                i = 0;
            } else {
                int[] upper = new int[3 * PAGE];
                int half = PAGE / 2;
                System.arraycopy(page, 3 * half, upper, 0, 3 * (PAGE - half));
                sizes[p] = half;
                addPage(p + 1, upper, PAGE - half);
                if (i > half) {
                    p++;
                    i -= half;
                }
            }
            page = pages[p];
        } else if (3 * sizes[p] == page.length) {
            // Only the first page grows; every other is made whole
            int[] grown = new int[2 * page.length < 3 * PAGE ? 2 * page.length : 3 * PAGE];
            System.arraycopy(page, 0, grown, 0, page.length);
            pages[p] = page = grown;
        }
        int size = sizes[p];
        System.arraycopy(page, 3 * i, page, 3 * i + 3, 3 * (size - i));
        page[3 * i] = id;
        page[3 * i + 1] = offset;
        page[3 * i + 2] = length;
        sizes[p] = size + 1;
        count++;
    }

    void remove(int id) {
        int slot = find(id);
        if (slot < 0) {
            return;
        }
        int p = slot >>> SHIFT;
        int i = slot & (PAGE - 1);
        int[] page = pages[p];
        int size = sizes[p] - 1;
        System.arraycopy(page, 3 * i + 3, page, 3 * i, 3 * (size - i));
        sizes[p] = size;
        count--;
        // No page but the only one is empty, and two neighbours that fit in half a page become
        // one, so pages stay a quarter full
        if (size == 0 && pageCount > 1) {
            merge(p > 0 ? p - 1 : 0);
        } else if (p + 1 < pageCount && size + sizes[p + 1] <= PAGE / 2) {
            merge(p);
        } else if (p > 0 && size + sizes[p - 1] <= PAGE / 2) {
            merge(p - 1);
        }
    }

    /** The ids of the records, lowest first. */
    int[] ids() {
        int[] out = new int[count];
        int n = 0;
        for (int p = 0; p < pageCount; p++) {
            for (int i = 0; i < sizes[p]; i++) {
                out[n++] = pages[p][3 * i];
            }
        }
        return out;
    }

    // The last page whose lowest id is at most the id; -1 when there is none. Only a page that
    // is the only one can be empty, and any answer serves for it.
    private int pageOf(int id) {
        int low = 0;
        int high = pageCount - 1;
        int found = -1;
        while (low <= high) {
            int middle = (low + high) >>> 1;
            if (pages[middle][0] <= id) {
                found = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return found;
    }

    // The place of the id in the page, or -(the place it would go) - 1.
    private static int search(int[] page, int size, int id) {
        int low = 0;
        int high = size - 1;
        while (low <= high) {
            int middle = (low + high) >>> 1;
            int at = page[3 * middle];
            if (at < id) {
                low = middle + 1;
            } else if (at > id) {
                high = middle - 1;
            } else {
                return middle;
            }
        }
        return -(low + 1);
    }

    private void addPage(int p, int[] page, int size) {
        if (pageCount == pages.length) {
            int[][] morePages = new int[2 * pageCount][];
            int[] moreSizes = new int[2 * pageCount];
            System.arraycopy(pages, 0, morePages, 0, pageCount);
            System.arraycopy(sizes, 0, moreSizes, 0, pageCount);
            pages = morePages;
            sizes = moreSizes;
        }
        System.arraycopy(pages, p, pages, p + 1, pageCount - p);
        System.arraycopy(sizes, p, sizes, p + 1, pageCount - p);
        pages[p] = page;
        sizes[p] = size;
        pageCount++;
    }

    // Moves the records of page p + 1 to the end of page p and drops page p + 1.
    private void merge(int p) {
        int size = sizes[p];
        int more = sizes[p + 1];
        if (3 * (size + more) > pages[p].length) {
            int[] grown = new int[3 * PAGE];
            System.arraycopy(pages[p], 0, grown, 0, 3 * size);
            pages[p] = grown;
        }
        System.arraycopy(pages[p + 1], 0, pages[p], 3 * size, 3 * more);
        sizes[p] = size + more;
        pageCount--;
        System.arraycopy(pages, p + 2, pages, p + 1, pageCount - p - 1);
        System.arraycopy(sizes, p + 2, sizes, p + 1, pageCount - p - 1);
        pages[pageCount] = null;
    }
}
