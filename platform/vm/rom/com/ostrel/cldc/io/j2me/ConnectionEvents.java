package com.ostrel.cldc.io.j2me;

import com.ostrel.cldc.micro.event.ConnectionEventListener;
import com.ostrel.cldc.micro.event.ConnectionEventThread;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.util.Hashtable;
import java.util.Vector;

/**
 * The one listener of the connection event thread, where the connections wait for their events
 * {type, port handle or connection id, code, values...}. A connection that opened a box (HTTP,
 * TCP and secure sockets) gets its events there, and the box stays until the connection's
 * closing event, so that an operation the close failed still reaches its waiter. Every other
 * event waits in one list until its connection takes it with await, so that a completion that
 * comes before its waiter is kept and one connection's events never wake another.
 */
public final class ConnectionEvents implements ConnectionEventListener {
    private static final Object lock = new Object();
    private static final Hashtable boxes = new Hashtable();
    private static ConnectionEvents instance;
    private final Vector events = new Vector();

    private ConnectionEvents() {
    }

    /** The one listener of the run, with the connection thread started. */
    public static ConnectionEvents get() throws InterruptedIOException {
        synchronized (lock) {
            if (instance == null) {
                instance = new ConnectionEvents();
                ConnectionEventThread.setListener(instance);
            }
        }
        try {
            ConnectionEventThread.ensureStarted();
        } catch (InterruptedException e) {
            throw new InterruptedIOException("interrupted while the connection thread starts");
        }
        return instance;
    }

    /** The box of a connection, whose events go there from now on. */
    public static EventBox open(int type, int connection, int closingCode) throws IOException {
        get();
        EventBox box = new EventBox(type, connection, closingCode);
        synchronized (boxes) {
            boxes.put(key(type, connection), box);
        }
        return box;
    }

    static void forget(EventBox box) {
        synchronized (boxes) {
            Object key = key(box.type, box.connection);
            if (boxes.get(key) == box) {
                boxes.remove(key);
            }
        }
    }

    private static Long key(int type, int connection) {
        return new Long(((long) connection << 8) | (type & 0xFF));
    }

    public void connectionEvent(int[] event) {
        if (event.length < 3) {
            return;
        }
        EventBox box;
        synchronized (boxes) {
            box = (EventBox) boxes.get(key(event[0], event[1]));
        }
        if (box != null) {
            box.post(event);
            return;
        }
        synchronized (this) {
            events.addElement(event);
            notifyAll();
        }
    }

    /** Waits for the event of the code for the connection and takes it. */
    public synchronized int[] await(int type, int handle, int code)
        throws InterruptedIOException {
        for (;;) {
            for (int i = 0; i < events.size(); i++) {
                int[] event = (int[]) events.elementAt(i);
                if (event[0] == type && event[1] == handle && event[2] == code) {
                    events.removeElementAt(i);
                    return event;
                }
            }
            try {
                wait();
            } catch (InterruptedException e) {
                throw new InterruptedIOException("interrupted while waiting for the connection");
            }
        }
    }

    /**
     * Forgets what is left for a closed connection, whose handle the port may give again, but
     * the events of the code a waiter of its own still takes.
     */
    public synchronized void drop(int type, int handle, int keptCode) {
        for (int i = events.size() - 1; i >= 0; i--) {
            int[] event = (int[]) events.elementAt(i);
            if (event[0] == type && event[1] == handle && event[2] != keptCode) {
                events.removeElementAt(i);
            }
        }
    }
}
