package com.example;

import java.io.InputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.midlet.MIDlet;

/**
 * File media through the file players: a WAVE from the suite's JAR (an InputStream) played to
 * its end with its listener's events; one line.
 */
public class Files extends MIDlet implements PlayerListener {
    private static final long WAIT_MS = 20000;
    private final StringBuffer events = new StringBuffer();
    private boolean ended;

    protected void startApp() {
        try {
            InputStream in = getClass().getResourceAsStream("/tone.wav");
            play("wav", Manager.createPlayer(in, "audio/x-wav"));
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    private void play(String name, Player player) throws Exception {
        synchronized (this) {
            events.setLength(0);
            ended = false;
        }
        player.addPlayerListener(this);
        player.realize();
        player.prefetch();
        long duration = player.getDuration();
        player.start();
        synchronized (this) {
            long until = System.currentTimeMillis() + WAIT_MS;
            while (!ended && System.currentTimeMillis() < until)
                wait(until - System.currentTimeMillis());
        }
        // Whole tenths of a second: the encoders pad by a frame or two.
        System.out.println(name + " " + player.getContentType() + " " + (duration + 50000) / 100000
            + " " + events.toString().trim());
        player.close();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public synchronized void playerUpdate(Player player, String event, Object data) {
        if (event.equals(DURATION_UPDATED) || event.equals(VOLUME_CHANGED))
            return;
        events.append(event).append(' ');
        if (event.equals(END_OF_MEDIA)) {
            ended = true;
            notifyAll();
        }
    }
}
