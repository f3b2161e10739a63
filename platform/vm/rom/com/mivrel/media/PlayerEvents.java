package com.mivrel.media;

import com.mivrel.micro.event.MediaEventThread;
import java.util.Hashtable;
import java.util.Vector;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

/**
 * The players' events: the media layer's {player, type, event, time high, time low} come in
 * on the media event thread; they and the events the players raise themselves reach the
 * listeners on one delivery thread, in the order they happened.
 */
final class PlayerEvents extends MediaEventThread {
    private static final int EVENT_WORDS = 5;
    private static final int QUEUE_EVENTS = 64;
    private static PlayerEvents thread;
    private static Thread delivery;
    private static final Hashtable players = new Hashtable();
    private static final Vector pending = new Vector();

    static synchronized void ensureStarted() {
        if (thread == null) {
            thread = new PlayerEvents();
            thread.startAndWait();
            delivery = new Thread() {
                public void run() {
                    deliverForever();
                }
            };
            delivery.start();
        }
    }

    private static Long key(int type, int player) {
        return new Long(((long) type << 32) | (player & 0xFFFFFFFFL));
    }

    static void register(int type, int player, PlayerImpl impl) {
        players.put(key(type, player), impl);
    }

    static void unregister(int type, int player) {
        players.remove(key(type, player));
    }

    /** Queues one event for every listener the player has now. */
    static void post(Player player, Vector listeners, String event, Object data) {
        PlayerListener[] to;
        synchronized (listeners) {
            to = new PlayerListener[listeners.size()];
            listeners.copyInto(to);
        }
        if (to.length == 0) {
            return;
        }
        synchronized (pending) {
            pending.addElement(new Object[] { player, to, event, data });
            pending.notifyAll();
        }
    }

    private static void deliverForever() {
        for (;;) {
            Object[] next;
            synchronized (pending) {
                while (pending.isEmpty()) {
                    try {
                        pending.wait();
                    } catch (InterruptedException e) {
                        // keep delivering
                    }
                }
                next = (Object[]) pending.elementAt(0);
                pending.removeElementAt(0);
            }
            PlayerListener[] to = (PlayerListener[]) next[1];
            for (int i = 0; i < to.length; i++) {
                try {
                    to[i].playerUpdate((Player) next[0], (String) next[2], next[3]);
                } catch (RuntimeException e) {
                    // a listener's fault reaches no other listener
                    e.printStackTrace();
                }
            }
        }
    }

    public void run() {
        int id;
        try {
            id = initEventQueue(QUEUE_EVENTS);
        } finally {
            ready();
        }
        int[] event = new int[EVENT_WORDS];
        for (;;) {
            waitNextEvent(id);
            if (getNextEvent(id, event) < EVENT_WORDS) {
                continue;
            }
            PlayerImpl player = (PlayerImpl) players.get(key(event[1], event[0]));
            if (player != null) {
                long time = ((long) event[3] << 32) | (event[4] & 0xFFFFFFFFL);
                player.mediaEvent(event[2], time);
            }
        }
    }
}
