package javax.microedition.media.control;

/** The tempo of MIDI or tone playback in milli-beats per minute. */
public interface TempoControl extends RateControl {
    int setTempo(int millitempo);

    int getTempo();
}
