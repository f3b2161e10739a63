package com.ostrel.cldc.io.j2me;

import java.util.Vector;

/** The events of one connection that no waiter has taken yet. */
public final class EventBox {
    final int type;
    final int connection;
    private final int closingCode;
    private final Vector events = new Vector();
    private boolean closed;

    EventBox(int type, int connection, int closingCode) {
        this.type = type;
        this.connection = connection;
        this.closingCode = closingCode;
    }

    synchronized void post(int[] event) {
        if (event[2] == closingCode) {
            closed = true;
            ConnectionEvents.forget(this);
        }
        events.addElement(event);
        notifyAll();
    }

    /**
     * Waits for the first event of either code and takes it; null once the connection's closing
     * event has come without one.
     */
    public synchronized int[] take(int code, int otherCode) {
        for (;;) {
            for (int i = 0; i < events.size(); i++) {
                int[] event = (int[]) events.elementAt(i);
                if (event[2] == code || event[2] == otherCode) {
                    events.removeElementAt(i);
                    return event;
                }
            }
            if (closed) {
                return null;
            }
            try {
                wait();
            } catch (InterruptedException e) {
                return null;
            }
        }
    }

    /** The value of the event of `code`, or `failure` when the connection ended first. */
    public int value(int code, int failure) {
        int[] event = take(code, code);
        return event == null || event.length < 4 ? failure : event[3];
    }

    /** The box goes without waiting for a closing event that will not come. */
    public void forget() {
        ConnectionEvents.forget(this);
    }
}
