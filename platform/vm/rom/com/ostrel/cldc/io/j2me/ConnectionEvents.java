package com.ostrel.cldc.io.j2me;

import com.ostrel.cldc.micro.event.ConnectionEventListener;
import com.ostrel.cldc.micro.event.ConnectionEventThread;
import java.io.InterruptedIOException;
import java.util.Vector;

/**
 * The connection events as the connections wait for them: each event {type, port handle, code,
 * values...} waits here until the connection it belongs to takes it, so that a completion that
 * comes before its waiter is kept and one connection's events never wake another.
 */
public final class ConnectionEvents implements ConnectionEventListener {
    private static final Object lock = new Object();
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

    public synchronized void connectionEvent(int[] event) {
        if (event.length < 3) {
            return;
        }
        events.addElement(event);
        notifyAll();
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
