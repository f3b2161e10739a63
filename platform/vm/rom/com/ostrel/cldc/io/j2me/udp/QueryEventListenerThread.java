package com.ostrel.cldc.io.j2me.udp;

import com.mivrel.micro.event.AbstractEventThread;
import java.io.InterruptedIOException;

/**
 * Takes the host-name look-ups' one-word results (1 resolved, 0 not) from the UDP query queue.
 * One thread per run, started by the first look-up.
 */
final class QueryEventListenerThread extends AbstractEventThread {
    private static final int EVENTS = 4;
    private static final int WORDS = 1;
    private static QueryEventListenerThread thread;
    private int[] results = new int[EVENTS];
    private int count;

    private QueryEventListenerThread() {
    }

    static synchronized QueryEventListenerThread get() {
        if (thread == null) {
            thread = new QueryEventListenerThread();
            thread.startAndWait();
        }
        return thread;
    }

    public void run() {
        int id;
        try {
            id = initQueryEventQueue(EVENTS, WORDS);
        } finally {
            ready();
        }
        int[] event = new int[WORDS];
        for (;;) {
            waitNextEvent(id);
            if (getNextEvent(id, event) >= WORDS) {
                put(event[0]);
            }
        }
    }

    private synchronized void put(int result) {
        if (count < results.length) {
            results[count++] = result;
        }
        notifyAll();
    }

    synchronized void clear() {
        count = 0;
    }

    synchronized int take() throws InterruptedIOException {
        while (count == 0) {
            try {
                wait();
            } catch (InterruptedException e) {
                throw new InterruptedIOException("interrupted during a host-name look-up");
            }
        }
        int result = results[0];
        System.arraycopy(results, 1, results, 0, --count);
        return result;
    }

    private static native int initQueryEventQueue(int events, int words);
}
