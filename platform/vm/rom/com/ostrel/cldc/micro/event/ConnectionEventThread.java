package com.ostrel.cldc.micro.event;

import com.mivrel.micro.event.AbstractEventThread;

/**
 * Takes the events of every network and serial connection (HTTP, TCP, secure socket, datagram,
 * serial port) that the port's worker threads post when an operation has finished, and hands
 * them to the listener. One thread per run; a connection is opened only once its queues exist,
 * or its completion would find no queue.
 */
public final class ConnectionEventThread extends AbstractEventThread {
    private static final Object lock = new Object();
    private static ConnectionEventThread thread;
    private static ConnectionEventListener listener;
    private boolean ready;

    private ConnectionEventThread() {
    }

    /** Starts the thread unless it runs already, and returns once its queues exist. */
    public static void ensureStarted() throws InterruptedException {
        synchronized (lock) {
            if (thread == null) {
                thread = new ConnectionEventThread();
                thread.start();
            }
            while (!thread.ready) {
                lock.wait();
            }
        }
    }

    public static void setListener(ConnectionEventListener l) {
        synchronized (lock) {
            listener = l;
        }
    }

    public void run() {
        int id = initEventQueue(0);
        synchronized (lock) {
            ready = true;
            lock.notifyAll();
        }
        int[] buffer = new int[getMaxEventLength()];
        for (;;) {
            waitNextEvent(id);
            int length = getNextEvent(id, buffer);
            if (length <= 0) {
                continue;
            }
            int[] event = new int[Math.min(length, buffer.length)];
            System.arraycopy(buffer, 0, event, 0, event.length);
            ConnectionEventListener l;
            synchronized (lock) {
                l = listener;
            }
            if (l == null) {
                continue;
            }
            try {
                l.connectionEvent(event);
            } catch (Exception e) {
                e.printStackTrace();
            }
        }
    }

    private native int initEventQueue(int unused);

    private static native int getMaxEventLength();
}
