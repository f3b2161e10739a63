package com.example;

import javax.microedition.media.Control;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.StopTimeControl;
import javax.microedition.media.control.TempoControl;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VolumeControl;
import javax.microedition.midlet.MIDlet;

/**
 * A tone sequence through ToneControl on the tone device, with its listener's events, looping,
 * media times, volume and mute, deallocate and close in every state, and single tones; one
 * line per step. A player is left playing when the MIDlet ends.
 */
public class Tones extends MIDlet implements PlayerListener {
    private static final long WAIT_MS = 20000;
    private static final byte[] SEQUENCE = {
        ToneControl.VERSION, 1, ToneControl.TEMPO, 30, ToneControl.RESOLUTION, 64,
        ToneControl.C4, 4, (byte) (ToneControl.C4 + 4), 4, ToneControl.SILENCE, 4,
    };

    private final StringBuffer events = new StringBuffer();
    private int ends;
    private int durations;
    private int volumes;

    protected void startApp() {
        try {
            run();
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public synchronized void playerUpdate(Player player, String event, Object data) {
        events.append(event).append(' ');
        if (event.equals(END_OF_MEDIA)) {
            ends++;
        } else if (event.equals(DURATION_UPDATED)) {
            durations++;
        } else if (event.equals(VOLUME_CHANGED)) {
            volumes++;
        }
        notifyAll();
    }

    private synchronized void waitFor(int endCount, int durationCount, int volumeCount)
            throws InterruptedException {
        long until = System.currentTimeMillis() + WAIT_MS;
        while ((ends < endCount || durations < durationCount || volumes < volumeCount)
                && System.currentTimeMillis() < until) {
            wait(until - System.currentTimeMillis());
        }
    }

    private synchronized void waitForClose() throws InterruptedException {
        long until = System.currentTimeMillis() + WAIT_MS;
        while (events.toString().indexOf(CLOSED) < 0 && System.currentTimeMillis() < until) {
            wait(until - System.currentTimeMillis());
        }
    }

    private synchronized String takeEvents() {
        String text = events.toString().trim();
        events.setLength(0);
        return text;
    }

    private void run() throws Exception {
        Player p = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
        p.addPlayerListener(this);
        System.out.println("created " + p.getState());
        p.realize();
        ToneControl tone = (ToneControl) p.getControl("ToneControl");
        VolumeControl volume
                = (VolumeControl) p.getControl("javax.microedition.media.control.VolumeControl");
        Control[] all = p.getControls();
        System.out.println("realized " + p.getState() + " " + p.getContentType() + " controls "
                + all.length + " " + (p.getControl("TempoControl") instanceof TempoControl) + " "
                + (p.getControl("StopTimeControl") instanceof StopTimeControl) + " "
                + p.getControl("VideoControl"));
        tone.setSequence(SEQUENCE);
        waitFor(0, 1, 0);
        System.out.println("sequence " + p.getDuration() + " " + takeEvents());
        volume.setLevel(40);
        volume.setMute(true);
        boolean muted = volume.isMuted();
        volume.setMute(false);
        volume.setLevel(40);
        String levels = muted + " " + volume.getLevel() + " " + volume.isMuted() + " " + volume.setLevel(150);
        waitFor(0, 1, 4);
        System.out.println("volume " + levels + " " + takeEvents());

        p.setLoopCount(2);
        p.prefetch();
        System.out.println("prefetched " + p.getState() + " " + p.getMediaTime());
        p.start();
        System.out.println("started " + p.getState());
        waitFor(2, 1, 4);
        System.out.println("looped " + p.getState() + " " + takeEvents());
        try {
            tone.setSequence(SEQUENCE);
        } catch (IllegalStateException e) {
            System.out.println("sequence while prefetched refused");
        }

        System.out.println("time " + p.setMediaTime(500000) + " " + p.getMediaTime());
        p.setLoopCount(1);
        p.start();
        p.stop();
        long paused = p.getMediaTime();
        p.start();
        waitFor(3, 1, 4);
        System.out.println("resumed " + (paused >= 500000) + " " + p.getState() + " "
                + takeEvents());
        p.deallocate();
        System.out.println("deallocated " + p.getState());
        p.close();
        p.close();
        waitForClose();
        System.out.println("closed " + p.getState() + " " + takeEvents());
        try {
            p.start();
        } catch (IllegalStateException e) {
            System.out.println("start after close refused");
        }

        // deallocate and close in every state
        StringBuffer states = new StringBuffer("states");
        for (int target = 0; target < 4; target++) {
            Player q = Manager.createPlayer(Manager.TONE_DEVICE_LOCATOR);
            if (target >= 1) {
                q.realize();
                ((ToneControl) q.getControl("ToneControl")).setSequence(SEQUENCE);
            }
            if (target >= 2) {
                q.prefetch();
            }
            if (target >= 3) {
                q.start();
            }
            int before = q.getState();
            q.deallocate();
            int after = q.getState();
            q.close();
            states.append(' ').append(before).append('>').append(after).append('>')
                    .append(q.getState());
        }
        System.out.println(states);

        Manager.playTone(ToneControl.C4, 100, 80);
        String refused = "";
        try {
            Manager.playTone(128, 100, 80);
        } catch (IllegalArgumentException e) {
            refused += " note";
        }
        try {
            Manager.playTone(60, 0, 80);
        } catch (IllegalArgumentException e) {
            refused += " duration";
        }
        try {
            Manager.createPlayer(Manager.MIDI_DEVICE_LOCATOR);
        } catch (MediaException e) {
            refused += " midi";
        }
        try {
            Manager.createPlayer(new java.io.ByteArrayInputStream(new byte[] { 1, 2, 3 }), null);
        } catch (MediaException e) {
            refused += " unknown-data";
        }
        System.out.println("tone refused" + refused);
        String[] types = Manager.getSupportedContentTypes(null);
        String[] protocols = Manager.getSupportedProtocols("audio/x-tone-seq");
        System.out.println("supported " + types.length + " " + types[0] + " " + protocols.length
                + " " + Manager.getSupportedProtocols("text/plain").length + " "
                + Manager.getSupportedContentTypes("ftp").length);

        // Left playing: the end of the MIDlet closes it.
        Player left = Manager.createPlayer(new java.io.ByteArrayInputStream(SEQUENCE),
                "audio/x-tone-seq");
        left.setLoopCount(-1);
        left.start();
        System.out.println("left " + left.getState());
    }
}
