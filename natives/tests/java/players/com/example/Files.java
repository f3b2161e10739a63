package com.example;

import java.io.InputStream;
import javax.microedition.media.Control;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.protocol.ContentDescriptor;
import javax.microedition.media.protocol.DataSource;
import javax.microedition.media.protocol.SourceStream;
import javax.microedition.midlet.MIDlet;

/**
 * File media through the file players: a WAVE from the suite's JAR played to its end with its
 * listener's events, from an InputStream and from an application's DataSource.
 */
public class Files extends MIDlet implements PlayerListener {
    private static final long WAIT_MS = 20000;
    private final StringBuffer events = new StringBuffer();
    private boolean ended;
    private Player current;

    protected void startApp() {
        try {
            InputStream in = getClass().getResourceAsStream("/tone.wav");
            Player wav = Manager.createPlayer(in, "audio/x-wav");
            play("wav", wav, false);
            // Unloaded and loaded again.
            wav.deallocate();
            System.out.print("deallocated " + wav.getState() + " ");
            play("wav", wav, true);
            byte[] wave = readAll(getClass().getResourceAsStream("/tone.wav"));
            // The type from the stream's descriptor, read in the source's small transfers.
            Source source = new Source(null, "audio/x-wav", wave);
            play("source", Manager.createPlayer(source), true);
            System.out.println("source read " + source.read + " of " + wave.length + " connected "
                + source.connected + " started " + source.started);
            // No type at all: the data's own signature decides.
            play("signature", Manager.createPlayer(new Source(null, null, wave)), true);
            try {
                Manager.createPlayer(new Source("audio/x-wav", null, null));
                System.out.println("no stream accepted");
            } catch (MediaException e) {
                System.out.println("no stream refused");
            }
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    private void play(String name, Player player, boolean close) throws Exception {
        synchronized (this) {
            events.setLength(0);
            ended = false;
            current = player;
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
        if (close)
            player.close();
    }

    private static byte[] readAll(InputStream in) throws java.io.IOException {
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        byte[] chunk = new byte[1024];
        for (int n; (n = in.read(chunk)) > 0;)
            out.write(chunk, 0, n);
        in.close();
        return out.toByteArray();
    }

    /** An application's source over bytes, in transfers of 100 bytes. */
    private static final class Source extends DataSource implements SourceStream {
        private final String type;
        private final String streamType;
        private final byte[] data;
        int read;
        boolean connected;
        boolean started;

        Source(String type, String streamType, byte[] data) {
            super("bytes://tone");
            this.type = type;
            this.streamType = streamType;
            this.data = data;
        }

        public String getContentType() {
            return type;
        }

        public void connect() {
            connected = true;
        }

        public void disconnect() {
            connected = false;
        }

        public void start() {
            started = true;
        }

        public void stop() {
            started = false;
        }

        public SourceStream[] getStreams() {
            return data == null ? new SourceStream[0] : new SourceStream[] { this };
        }

        public Control[] getControls() {
            return new Control[0];
        }

        public Control getControl(String controlType) {
            return null;
        }

        public ContentDescriptor getContentDescriptor() {
            return new ContentDescriptor(streamType);
        }

        public long getContentLength() {
            return data.length;
        }

        public int read(byte[] b, int off, int len) {
            if (read == data.length)
                return -1;
            int n = Math.min(len, data.length - read);
            System.arraycopy(data, read, b, off, n);
            read += n;
            return n;
        }

        public int getTransferSize() {
            return 100;
        }

        public long seek(long where) {
            return read;
        }

        public long tell() {
            return read;
        }

        public int getSeekType() {
            return NOT_SEEKABLE;
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public synchronized void playerUpdate(Player player, String event, Object data) {
        // the previous player's CLOSED may come after the next one is made
        if (player != current || event.equals(DURATION_UPDATED) || event.equals(VOLUME_CHANGED))
            return;
        events.append(event).append(' ');
        if (event.equals(END_OF_MEDIA)) {
            ended = true;
            notifyAll();
        }
    }
}
