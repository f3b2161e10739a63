package com.mivrel.micro.event;

/**
 * A Java thread that waits in a native on an event queue of the VM. waitNextEvent answers true
 * when an event was waiting and false after a wake-up; getNextEvent is called either way.
 */
public abstract class AbstractEventThread extends Thread {
    private final Object m_readyLock = new Object();
    private boolean m_ready;

    /** Starts the thread and returns once its queue exists: nothing posted after it is lost. */
    public final void startAndWait() {
        start();
        synchronized (m_readyLock) {
            while (!m_ready) {
                try {
                    m_readyLock.wait();
                } catch (InterruptedException e) {
                    // the queue is still on its way
                }
            }
        }
    }

    /** The thread's queue exists (or could not be made): startAndWait returns. */
    protected final void ready() {
        synchronized (m_readyLock) {
            m_ready = true;
            m_readyLock.notifyAll();
        }
    }

    protected native boolean waitNextEvent(int threadId);

    protected native int getNextEvent(int threadId, int[] buffer);
}
