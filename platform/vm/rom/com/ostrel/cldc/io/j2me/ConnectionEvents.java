package com.ostrel.cldc.io.j2me;

import com.ostrel.cldc.micro.event.ConnectionEventListener;
import com.ostrel.cldc.micro.event.ConnectionEventThread;
import java.io.IOException;
import java.util.Hashtable;

/**
 * Hands each connection event to the box of its connection ({type, connection, code,
 * value...}), where the Java thread that started the operation waits for it. A box stays until
 * its connection's closing event has come, so that an operation the close failed still reaches
 * its waiter.
 */
public final class ConnectionEvents implements ConnectionEventListener {
    private static final Hashtable boxes = new Hashtable();
    private static boolean started;

    private ConnectionEvents() {
    }

    /** The box of a connection, after the connection thread has started. */
    public static EventBox open(int type, int connection, int closingCode) throws IOException {
        synchronized (boxes) {
            if (!started) {
                ConnectionEventThread.setListener(new ConnectionEvents());
                try {
                    ConnectionEventThread.ensureStarted();
                } catch (InterruptedException e) {
                    throw new IOException("interrupted");
                }
                started = true;
            }
            EventBox box = new EventBox(type, connection, closingCode);
            boxes.put(key(type, connection), box);
            return box;
        }
    }

    static void forget(EventBox box) {
        synchronized (boxes) {
            Object key = key(box.type, box.connection);
            if (boxes.get(key) == box) {
                boxes.remove(key);
            }
        }
    }

    private static Integer key(int type, int connection) {
        return new Integer(connection * 8 + type);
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
        }
    }
}
