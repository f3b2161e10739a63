package com.example;

import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.MetaDataControl;
import javax.microedition.media.control.VolumeControl;
import javax.microedition.midlet.MIDlet;

/**
 * An MP3 from a file URL of the device root: its tags, its listener's events in order, the duration,
 * loops, media time, volume and mute, deallocate while started, and a second player left
 * started when the MIDlet ends. Times are printed in whole tenths of a second, cut (the encoder
 * pads by a frame or two). Each line waits for the events it names, which come on the listener's
 * own thread.
 */
public class FileUrl extends MIDlet implements PlayerListener {
    private static final String LOCATOR = "file:///root1/music/tone.mp3";
    private static final long WAIT_MS = 20000;
    private final StringBuffer events = new StringBuffer();
    private int count;

    protected void startApp() {
        try {
            play();
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    private static long tenths(long micros) {
        return micros / 100000;
    }

    private void play() throws Exception {
        Player player = Manager.createPlayer(LOCATOR);
        player.addPlayerListener(this);
        player.realize();
        System.out.println("realized " + player.getState() + " " + player.getContentType());
        MetaDataControl tags = (MetaDataControl) player.getControl("MetaDataControl");
        String[] keys = tags.getKeys();
        StringBuffer line = new StringBuffer("tags");
        for (int i = 0; i < keys.length; i++) {
            line.append(' ').append(keys[i]).append('=').append(tags.getKeyValue(keys[i]));
        }
        System.out.println(line + " none " + tags.getKeyValue("none") + " record "
                + player.getControl("RecordControl"));
        player.prefetch();
        System.out.println("prefetched " + player.getState() + " " + tenths(player.getDuration()));

        player.start();
        await(2);
        System.out.println("played " + player.getState() + " " + take());

        VolumeControl volume = (VolumeControl) player.getControl("VolumeControl");
        volume.setLevel(40);
        volume.setMute(true);
        boolean muted = volume.isMuted();
        volume.setMute(false);
        System.out.println("volume " + volume.getLevel() + " " + muted + " " + volume.isMuted());

        player.setLoopCount(2);
        player.start();
        await(4);
        System.out.println("looped " + take());

        player.setLoopCount(1);
        System.out.println("time " + tenths(player.setMediaTime(300000)) + " "
                + tenths(player.getMediaTime()));
        player.start();
        await(2);
        System.out.println("from time " + take());

        player.start();
        player.deallocate();
        await(2);
        System.out.println("deallocated " + player.getState() + " " + take());
        player.start();
        await(2);
        System.out.println("again " + player.getState() + " " + take());
        player.close();
        await(1);
        System.out.println("closed " + player.getState() + " " + take());

        // Closed unrealized, and deallocated then closed while realized.
        Player unrealized = Manager.createPlayer(LOCATOR);
        unrealized.close();
        Player realized = Manager.createPlayer(LOCATOR);
        realized.realize();
        realized.deallocate();
        int kept = realized.getState();
        realized.close();
        System.out.println("states " + unrealized.getState() + " " + kept + ">"
                + realized.getState());

        Player left = Manager.createPlayer(LOCATOR);
        left.setLoopCount(-1);
        left.start();
        System.out.println("left " + left.getState());
    }

    private synchronized void await(int events) throws InterruptedException {
        long until = System.currentTimeMillis() + WAIT_MS;
        while (count < events && System.currentTimeMillis() < until) {
            wait(until - System.currentTimeMillis());
        }
    }

    private synchronized String take() {
        String seen = events.toString().trim();
        events.setLength(0);
        count = 0;
        return seen;
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public synchronized void playerUpdate(Player player, String event, Object data) {
        if (event.equals(DURATION_UPDATED) || event.equals(VOLUME_CHANGED)) {
            return;
        }
        events.append(event).append(' ');
        ++count;
        notifyAll();
    }
}
