package com.ostrel.cldc.wireless.messaging;

import com.mivrel.micro.event.AbstractEventThread;
import java.util.Hashtable;

/**
 * Takes the messaging events {kind, connection handle, value} (1 sent, 3 arrived, 4 send
 * failed) and hands each to its open connection. One thread per run, started before the first
 * connection opens.
 */
public class WmaEventThread extends AbstractEventThread {
    private static final int EVENT_WORDS = 3;
    private static WmaEventThread thread;
    private static final Hashtable connections = new Hashtable();

    static synchronized void ensureStarted() {
        if (thread == null) {
            thread = new WmaEventThread();
            thread.startAndWait();
        }
    }

    static void register(int handle, SMSConnectionImpl connection) {
        connections.put(new Integer(handle), connection);
    }

    static void unregister(int handle) {
        connections.remove(new Integer(handle));
    }

    public void run() {
        int id;
        try {
            id = initEventQueue(0);
        } finally {
            ready();
        }
        int[] event = new int[EVENT_WORDS];
        for (;;) {
            waitNextEvent(id);
            if (getNextEvent(id, event) < EVENT_WORDS) {
                continue;
            }
            SMSConnectionImpl connection
                = (SMSConnectionImpl) connections.get(new Integer(event[1]));
            if (connection != null) {
                connection.event(event[0]);
            }
        }
    }

    protected native int initEventQueue(int unused);
}
