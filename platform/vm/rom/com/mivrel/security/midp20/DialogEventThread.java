package com.mivrel.security.midp20;

import com.mivrel.micro.event.AbstractEventThread;

/**
 * Takes the events of the dialog's queues (the question to show, then the keys, the pen and the
 * toolkit's events while the dialog is up) and hands them to the confirmation dialog.
 */
public final class DialogEventThread extends AbstractEventThread {
    private static final int EVENT_WORDS = 10;
    private static DialogEventThread s_thread;

    /** Starts the one dialog event thread of the run, once. */
    public static synchronized void startOnce() {
        if (s_thread == null) {
            s_thread = new DialogEventThread();
            s_thread.startAndWait();
        }
    }

    public void run() {
        int id;
        try {
            id = initEventQueue(EVENT_WORDS);
        } finally {
            ready();
        }
        int[] event = new int[EVENT_WORDS];
        for (;;) {
            waitNextEvent(id);
            int count = waitAndReceive(id, event);
            if (count > 0) {
                try {
                    UserConfirmDialogImpl.dispatch(event, count);
                } catch (Throwable t) {
                    t.printStackTrace();
                }
            }
        }
    }

    private native int initEventQueue(int eventWords);

    private static native int waitAndReceive(int threadId, int[] event);
}
