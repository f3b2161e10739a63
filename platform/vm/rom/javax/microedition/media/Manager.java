package javax.microedition.media;

import com.mivrel.media.MediaPlayers;
import com.mivrel.media.core.MediaToneSeqController;
import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.protocol.DataSource;

/** Makes Players, lists what the system plays, and plays single tones. */
public final class Manager {
    public static final String TONE_DEVICE_LOCATOR = "device://tone";
    public static final String MIDI_DEVICE_LOCATOR = "device://midi";

    private static final TimeBase SYSTEM_TIME_BASE = new TimeBase() {
        public long getTime() {
            return System.currentTimeMillis() * 1000;
        }
    };

    private Manager() {
    }

    public static String[] getSupportedContentTypes(String protocol) {
        return MediaPlayers.contentTypes(protocol);
    }

    public static String[] getSupportedProtocols(String contentType) {
        return MediaPlayers.protocols(contentType);
    }

    public static Player createPlayer(String locator) throws IOException, MediaException {
        if (locator == null) {
            throw new IllegalArgumentException("no locator");
        }
        return MediaPlayers.create(locator);
    }

    public static Player createPlayer(InputStream stream, String type)
            throws IOException, MediaException {
        if (stream == null) {
            throw new IllegalArgumentException("no stream");
        }
        return MediaPlayers.create(stream, type);
    }

    public static Player createPlayer(DataSource source) throws IOException, MediaException {
        if (source == null) {
            throw new IllegalArgumentException("no source");
        }
        return MediaPlayers.create(source);
    }

    public static void playTone(int note, int duration, int volume) throws MediaException {
        if (note < 0 || note > 127) {
            throw new IllegalArgumentException("note " + note + " is outside 0-127");
        }
        if (duration <= 0) {
            throw new IllegalArgumentException("duration " + duration + " is not positive");
        }
        int level = volume < 0 ? 0 : volume > 100 ? 100 : volume;
        if (MediaToneSeqController.nativePlayTone(note, duration, level) < 0) {
            throw new MediaException("the tone cannot be played");
        }
    }

    public static TimeBase getSystemTimeBase() {
        return SYSTEM_TIME_BASE;
    }
}
