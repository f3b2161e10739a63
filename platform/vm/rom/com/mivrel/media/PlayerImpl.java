package com.mivrel.media;

import com.mivrel.media.core.MediaBuffer;
import com.mivrel.media.core.MediaControl;
import com.mivrel.media.core.MediaFrameController;
import com.mivrel.media.core.MediaMetaDataController;
import com.mivrel.media.core.MediaPitchController;
import com.mivrel.media.core.MediaSpeedController;
import com.mivrel.media.core.MediaStopController;
import com.mivrel.media.core.MediaStream;
import com.mivrel.media.core.MediaStreamControl;
import com.mivrel.media.core.MediaTempoController;
import com.mivrel.media.core.MediaType;
import com.mivrel.media.core.MediaVideoController;
import com.mivrel.media.core.MediaVolumeController;
import java.util.Vector;
import javax.microedition.media.Control;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.TimeBase;
import javax.microedition.media.control.FramePositioningControl;
import javax.microedition.media.control.MetaDataControl;
import javax.microedition.media.control.PitchControl;
import javax.microedition.media.control.RateControl;
import javax.microedition.media.control.StopTimeControl;
import javax.microedition.media.control.TempoControl;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VideoControl;
import javax.microedition.media.control.VolumeControl;
import javax.microedition.media.protocol.DataSource;

/**
 * A Player over one player of the media layer, made at realize and destroyed at close. The
 * data stays pinned while the media layer's player holds it.
 */
public final class PlayerImpl implements Player {
    static final int TONE_TYPE = 257;
    private static final String CONTROL_PACKAGE = "javax.microedition.media.control.";

    // The media layer's player states.
    private static final int LAYER_NO_MEDIA = 0;
    private static final int LAYER_PREFETCHED = 2;
    private static final int LAYER_PAUSED = 4;

    // The media layer's events.
    private static final int EVENT_STOPPED_AT_TIME = 2;
    private static final int EVENT_END_OF_MEDIA = 3;
    private static final int EVENT_DURATION_UPDATE = 4;
    private static final int EVENT_RESOURCE_UNAVAILABLE = 7;
    private static final int EVENT_RESOURCE_AVAILABLE = 8;
    private static final int EVENT_REPEAT = 128;
    private static final int EVENT_JOB_DONE = 32768;
    private static final int EVENT_JOB_ERROR = 32770;
    private static final int EVENT_ERROR = -1;

    private static final long JOB_WAIT_MS = 10000;
    // An operation's answer when the media layer posted it: a job event reports its end.
    private static final int POSTED = 1;
    // A player's open handle: its id plus this.
    private static final int OPEN_HANDLE = 65536;

    private final MediaType type;
    private final int handler;
    private final Vector listeners = new Vector();
    private MediaBuffer buffer;
    private MediaStream stream;
    private int streamId;
    private MediaControl control;
    private int player;
    private int state = UNREALIZED;
    private int loopCount = 1;
    // The layer's start loops for ever on a count of 0 (a MIDlet says -1)
    private static final int LOOP_FOREVER = 0;
    private Control[] controls;
    private int jobResult;
    private DataSource source;
    private boolean unloaded;
    // At the end of its media: the next start rewinds.
    private boolean ended;

    PlayerImpl(MediaType type, byte[] data) {
        this.type = type;
        this.handler = type.getHandler();
        if (data != null) {
            buffer = new MediaBuffer(type.getCode(), data);
        }
    }

    PlayerImpl(MediaType type, MediaStream stream) {
        this(type, (byte[]) null);
        this.stream = stream;
        this.streamId = stream.getStreamID();
    }

    // The application's source of a player made from one: disconnected at close.
    void setSource(DataSource source) {
        this.source = source;
    }

    private void checkClosed() {
        if (state == CLOSED) {
            throw new IllegalStateException("the player is closed");
        }
    }

    public synchronized void realize() throws MediaException {
        checkClosed();
        if (state >= REALIZED) {
            return;
        }
        PlayerEvents.ensureStarted();
        player = MediaControl.nativeCreatePlayer(type.getCode(), handler);
        if (player == 0) {
            throw new MediaException("no player for " + type.getContentType());
        }
        control = new MediaControl(type.getCode(), player);
        PlayerEvents.register(type.getCode(), player, this);
        try {
            if (streamId > 0) {
                setStream();
            }
            if (buffer != null) {
                setData();
            }
        } catch (MediaException e) {
            destroy();
            player = 0;
            throw e;
        }
        state = REALIZED;
    }

    // The stream as the player's source, and the player realized on it through its open handle.
    private void setStream() throws MediaException {
        if (MediaStreamControl.nativeStreamControl2(handler, player, 0, streamId) < 0
                || MediaBuffer.nativeCheck(handler, player + OPEN_HANDLE, null) < 0) {
            throw new MediaException("the stream cannot be opened");
        }
    }

    // The data, and the player realized on it through its open handle.
    private void setData() throws MediaException {
        buffer.lock();
        if (MediaControl.nativeSet(handler, player, buffer.getData(), 0) < 0
                || MediaBuffer.nativeCheck(handler, player + OPEN_HANDLE, null) < 0) {
            throw new MediaException("the data cannot be played");
        }
    }

    public synchronized void prefetch() throws MediaException {
        checkClosed();
        realize();
        if (state >= PREFETCHED) {
            return;
        }
        if (buffer != null && layerState() == LAYER_NO_MEDIA) {
            setData();
        } else if (unloaded && type.getCode() != TONE_TYPE) {
            // a file player is realized again after a deallocate unloaded it
            if (MediaBuffer.nativeCheck(handler, player + OPEN_HANDLE, null) < 0) {
                throw new MediaException("the player cannot be realized again");
            }
        }
        unloaded = false;
        if (buffer != null || streamId > 0) {
            jobResult = 0;
            if (MediaControl.nativeLoad(handler, player) < 0) {
                throw new MediaException("the player cannot be prefetched");
            }
            waitForLoad();
        }
        state = PREFETCHED;
    }

    // A player that loads on the VM window reports the end of its load as a job event.
    private void waitForLoad() throws MediaException {
        long until = System.currentTimeMillis() + JOB_WAIT_MS;
        while (layerState() < LAYER_PREFETCHED && jobResult == 0) {
            long left = until - System.currentTimeMillis();
            if (left <= 0) {
                break;
            }
            try {
                wait(left);
            } catch (InterruptedException e) {
                break;
            }
        }
        if (jobResult == EVENT_JOB_ERROR || layerState() < LAYER_PREFETCHED) {
            throw new MediaException("the player cannot be prefetched (state " + layerState()
                    + ", job " + jobResult + ")");
        }
    }

    private int layerState() {
        return MediaControl.nativeGetState(handler, player);
    }

    public synchronized void start() throws MediaException {
        checkClosed();
        prefetch();
        if (state == STARTED) {
            return;
        }
        if (buffer == null && streamId == 0) {
            // a tone player without a sequence has nothing to play
            state = STARTED;
            post(PlayerListener.STARTED, new Long(0));
            state = PREFETCHED;
            post(PlayerListener.END_OF_MEDIA, new Long(0));
            return;
        }
        if (ended) {
            // a player at the end of its media starts again from its start
            setMediaTime(0);
        }
        jobResult = 0;
        int result = layerState() == LAYER_PAUSED ? MediaControl.nativeRestart(handler, player)
                : MediaControl.nativeStart(handler, player, loopCount == -1 ? LOOP_FOREVER : loopCount);
        if (result < 0) {
            throw new MediaException("the player cannot be started");
        }
        state = STARTED;
        post(PlayerListener.STARTED, new Long(getMediaTime()));
        if (result == POSTED) {
            // started once the window thread has run it, so that a stop or a deallocate that
            // follows comes after it; its end may come first
            waitForJob();
            if (jobResult != EVENT_JOB_DONE) {
                if (state == STARTED) {
                    state = PREFETCHED;
                }
                throw new MediaException("the player cannot be started (job " + jobResult + ")");
            }
        }
    }

    public synchronized void stop() throws MediaException {
        checkClosed();
        if (state != STARTED) {
            return;
        }
        MediaControl.nativePause(handler, player);
        state = PREFETCHED;
        post(PlayerListener.STOPPED, new Long(getMediaTime()));
    }

    public synchronized void deallocate() {
        checkClosed();
        if (state == STARTED) {
            try {
                stop();
            } catch (MediaException e) {
                // stopped as far as it can be
            }
        }
        if (state == PREFETCHED) {
            if (buffer != null || streamId > 0) {
                MediaControl.nativeUnload(handler, player);
                unloaded = true;
            }
            state = REALIZED;
        }
    }

    public synchronized void close() {
        if (state == CLOSED) {
            return;
        }
        if (player != 0) {
            MediaControl.nativeStop(handler, player);
        }
        destroy();
        state = CLOSED;
        if (source != null) {
            source.disconnect();
            source = null;
        }
        post(PlayerListener.CLOSED, null);
    }

    private void destroy() {
        if (control != null) {
            PlayerEvents.unregister(type.getCode(), player);
            control.destroy();
            control = null;
        }
        if (buffer != null) {
            buffer.unlock();
        }
    }

    public void setTimeBase(TimeBase master) throws MediaException {
        checkUnrealized();
        if (master != null && master != javax.microedition.media.Manager.getSystemTimeBase()) {
            throw new MediaException("only the system time base is supported");
        }
    }

    public TimeBase getTimeBase() {
        checkUnrealized();
        return javax.microedition.media.Manager.getSystemTimeBase();
    }

    private void checkUnrealized() {
        checkClosed();
        if (state == UNREALIZED) {
            throw new IllegalStateException("the player is not realized");
        }
    }

    public synchronized long setMediaTime(long now) throws MediaException {
        checkUnrealized();
        jobResult = 0;
        int result = MediaControl.nativeSetTime(handler, player, now < 0 ? 0 : now);
        if (result < 0) {
            throw new MediaException("the media time cannot be set");
        }
        if (result == POSTED) {
            waitForJob();
            if (jobResult != EVENT_JOB_DONE) {
                throw new MediaException("the media time cannot be set (job " + jobResult + ")");
            }
        }
        ended = false;
        return getMediaTime();
    }

    // The job event that ends an operation the media layer carried to its window thread.
    private void waitForJob() {
        long until = System.currentTimeMillis() + JOB_WAIT_MS;
        while (jobResult == 0) {
            long left = until - System.currentTimeMillis();
            if (left <= 0) {
                return;
            }
            try {
                wait(left);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    public long getMediaTime() {
        checkClosed();
        if (player == 0) {
            return TIME_UNKNOWN;
        }
        long time = MediaControl.nativeGetTime(handler, player);
        return time < 0 ? TIME_UNKNOWN : time;
    }

    public int getState() {
        return state;
    }

    public long getDuration() {
        checkClosed();
        if (player == 0) {
            return TIME_UNKNOWN;
        }
        long duration = MediaBuffer.nativeGetDuration(handler, player);
        return duration < 0 ? TIME_UNKNOWN : duration;
    }

    public String getContentType() {
        checkUnrealized();
        return type.getContentType();
    }

    public synchronized void setLoopCount(int count) {
        checkClosed();
        if (state == STARTED) {
            throw new IllegalStateException("the player is started");
        }
        if (count == 0) {
            throw new IllegalArgumentException("a loop count of 0");
        }
        loopCount = count;
    }

    public void addPlayerListener(PlayerListener playerListener) {
        checkClosed();
        if (playerListener != null && !listeners.contains(playerListener)) {
            listeners.addElement(playerListener);
        }
    }

    public void removePlayerListener(PlayerListener playerListener) {
        checkClosed();
        listeners.removeElement(playerListener);
    }

    private void post(String event, Object data) {
        PlayerEvents.post(this, listeners, event, data);
    }

    /** An event of the media layer's player, on the media event thread. */
    void mediaEvent(int event, long time) {
        synchronized (this) {
            if (state == CLOSED) {
                return;
            }
            switch (event) {
            case EVENT_END_OF_MEDIA:
                if (state == STARTED) {
                    state = PREFETCHED;
                }
                ended = true;
                post(PlayerListener.END_OF_MEDIA, new Long(time));
                return;
            case EVENT_REPEAT:
                post(PlayerListener.END_OF_MEDIA, new Long(time));
                post(PlayerListener.STARTED, new Long(0));
                return;
            case EVENT_STOPPED_AT_TIME:
                if (state == STARTED) {
                    state = PREFETCHED;
                }
                post(PlayerListener.STOPPED_AT_TIME, new Long(time));
                return;
            case EVENT_DURATION_UPDATE:
                post(PlayerListener.DURATION_UPDATED, new Long(getDuration()));
                return;
            case EVENT_RESOURCE_UNAVAILABLE:
                post(PlayerListener.DEVICE_UNAVAILABLE, type.getContentType());
                return;
            case EVENT_RESOURCE_AVAILABLE:
                post(PlayerListener.DEVICE_AVAILABLE, type.getContentType());
                return;
            case EVENT_ERROR:
                post(PlayerListener.ERROR, "media error");
                return;
            default:
                if (event >= EVENT_JOB_DONE && event <= EVENT_JOB_ERROR) {
                    jobResult = event;
                    notifyAll();
                }
            }
        }
    }

    // ---- Controls ------------------------------------------------------------------------

    public synchronized Control[] getControls() {
        checkUnrealized();
        if (controls == null) {
            Vector found = new Vector();
            addControl(found, 1, new Volume());
            addControl(found, 4096, type.getCode() == TONE_TYPE ? new Tone() : null);
            addControl(found, 4, new StopTime());
            addControl(found, 3, new Tempo());
            addControl(found, 2, new Rate());
            addControl(found, 5, new Pitch());
            addControl(found, 16, new Video());
            addControl(found, 17, new Frames());
            addControl(found, 256, new MetaData());
            controls = new Control[found.size()];
            found.copyInto(controls);
        }
        Control[] copy = new Control[controls.length];
        System.arraycopy(controls, 0, copy, 0, controls.length);
        return copy;
    }

    private void addControl(Vector found, int code, Control control) {
        if (control != null && MediaControl.nativeGetControlName(code, handler) != null) {
            found.addElement(control);
        }
    }

    public Control getControl(String controlType) {
        if (controlType == null) {
            throw new IllegalArgumentException("no control type");
        }
        String name = controlType.indexOf('.') < 0 ? CONTROL_PACKAGE + controlType : controlType;
        Control[] all = getControls();
        Class wanted;
        try {
            wanted = Class.forName(name);
        } catch (ClassNotFoundException e) {
            return null;
        }
        for (int i = 0; i < all.length; i++) {
            if (wanted.isInstance(all[i])) {
                return all[i];
            }
        }
        return null;
    }

    private int table(int kind) {
        switch (kind) {
        case 1:
            return MediaVolumeController.nativeGetTable(handler);
        case 2:
            return MediaSpeedController.nativeGetTable(handler);
        case 3:
            return MediaTempoController.nativeGetTable(handler);
        case 4:
            return MediaStopController.nativeGetTable(handler);
        case 5:
            return MediaPitchController.nativeGetTable(handler);
        case 16:
            return MediaVideoController.nativeGetTable(handler);
        case 256:
            return MediaMetaDataController.nativeGetTable(handler);
        default:
            return MediaFrameController.nativeGetTable(handler);
        }
    }

    private final class Volume implements VolumeControl {
        private int level = 100;
        private boolean muted;

        public void setMute(boolean mute) {
            checkClosed();
            if (mute != muted) {
                muted = mute;
                MediaVolumeController.nativeSetLevel(table(1), player, mute ? 0 : level);
                post(PlayerListener.VOLUME_CHANGED, this);
            }
        }

        public boolean isMuted() {
            return muted;
        }

        public int setLevel(int value) {
            checkClosed();
            int clamped = value < 0 ? 0 : value > 100 ? 100 : value;
            if (!muted) {
                MediaVolumeController.nativeSetLevel(table(1), player, clamped);
            }
            if (clamped != level) {
                level = clamped;
                post(PlayerListener.VOLUME_CHANGED, this);
            }
            return level;
        }

        public int getLevel() {
            return level;
        }
    }

    private final class Tone implements ToneControl {
        public void setSequence(byte[] sequence) {
            synchronized (PlayerImpl.this) {
                checkClosed();
                if (state >= PREFETCHED) {
                    throw new IllegalStateException("the player is prefetched");
                }
                if (sequence == null) {
                    throw new IllegalArgumentException("no sequence");
                }
                byte[] copy = new byte[sequence.length];
                System.arraycopy(sequence, 0, copy, 0, copy.length);
                MediaBuffer next = new MediaBuffer(TONE_TYPE, copy);
                next.lock();
                if (MediaControl.nativeSet(handler, player, copy, 0) < 0) {
                    next.unlock();
                    throw new IllegalArgumentException("not a valid tone sequence");
                }
                if (buffer != null) {
                    buffer.unlock();
                }
                buffer = next;
            }
        }
    }

    private final class StopTime implements StopTimeControl {
        private long stopTime = RESET;

        public void setStopTime(long time) {
            synchronized (PlayerImpl.this) {
                checkClosed();
                if (state == STARTED && stopTime != RESET) {
                    throw new IllegalStateException("a stop time is already set");
                }
                MediaStopController.nativeSetStopTime(table(4), player, time);
                stopTime = time;
            }
        }

        public long getStopTime() {
            return stopTime;
        }
    }

    private class Rate implements RateControl {
        int kind() {
            return 2;
        }

        public int setRate(int millirate) {
            int clamped = Math.max(getMinRate(), Math.min(getMaxRate(), millirate));
            MediaSpeedController.nativeSetLevel(table(2), player, clamped);
            return getRate();
        }

        public int getRate() {
            return MediaSpeedController.nativeGetLevel(table(2), player);
        }

        public int getMaxRate() {
            return MediaSpeedController.nativeGetMaximum(table(2), player);
        }

        public int getMinRate() {
            return MediaSpeedController.nativeGetMinimum(table(2), player);
        }
    }

    private final class Tempo extends Rate implements TempoControl {
        public int setTempo(int millitempo) {
            int clamped = Math.max(10000, Math.min(300000, millitempo));
            MediaTempoController.nativeSetLevel(table(3), player, clamped);
            return getTempo();
        }

        public int getTempo() {
            return MediaTempoController.nativeGetLevel(table(3), player);
        }
    }

    private final class Pitch implements PitchControl {
        public int setPitch(int millisemitones) {
            return MediaPitchController.nativeSetLevel(table(5), player, millisemitones);
        }

        public int getPitch() {
            return MediaPitchController.nativeGetLevel(table(5), player);
        }

        public int getMaxPitch() {
            return MediaPitchController.nativeGetMaximum(table(5), player);
        }

        public int getMinPitch() {
            return MediaPitchController.nativeGetMinimum(table(5), player);
        }
    }

    private final class Video implements VideoControl {
        private int x;
        private int y;
        private int width;
        private int height;
        private boolean initialized;

        public Object initDisplayMode(int mode, Object arg) {
            checkClosed();
            if (initialized) {
                throw new IllegalStateException("the display mode is set");
            }
            if (mode != USE_DIRECT_VIDEO || !(arg instanceof javax.microedition.lcdui.Canvas)) {
                throw new IllegalArgumentException("USE_DIRECT_VIDEO on a Canvas only");
            }
            initialized = true;
            int[] size = new int[2];
            if (MediaBuffer.nativeGetMediaSize(handler, player + OPEN_HANDLE, size) == 0) {
                width = size[0];
                height = size[1];
            }
            bounds();
            return null;
        }

        private void bounds() {
            MediaVideoController.nativeSetBounds(table(16), player, x, y, width, height, 0, 0);
        }

        private void checkInitialized() {
            checkClosed();
            if (!initialized) {
                throw new IllegalStateException("initDisplayMode first");
            }
        }

        public void setDisplayLocation(int x, int y) {
            checkInitialized();
            this.x = x;
            this.y = y;
            bounds();
        }

        public int getDisplayX() {
            return x;
        }

        public int getDisplayY() {
            return y;
        }

        public void setVisible(boolean visible) {
            checkInitialized();
            if (visible) {
                MediaVideoController.nativeStartUpdate(table(16), player);
            } else {
                MediaVideoController.nativeCall5(table(16), player);
            }
        }

        public void setDisplaySize(int width, int height) throws MediaException {
            checkInitialized();
            if (width < 1 || height < 1) {
                throw new IllegalArgumentException("a size below 1");
            }
            this.width = width;
            this.height = height;
            bounds();
            post(PlayerListener.SIZE_CHANGED, this);
        }

        public void setDisplayFullScreen(boolean fullScreenMode) throws MediaException {
            checkInitialized();
            if (fullScreenMode) {
                throw new MediaException("full screen is not supported");
            }
        }

        public int getSourceWidth() {
            int[] size = new int[2];
            MediaBuffer.nativeGetMediaSize(handler, player + OPEN_HANDLE, size);
            return size[0];
        }

        public int getSourceHeight() {
            int[] size = new int[2];
            MediaBuffer.nativeGetMediaSize(handler, player + OPEN_HANDLE, size);
            return size[1];
        }

        public int getDisplayWidth() {
            checkInitialized();
            return width;
        }

        public int getDisplayHeight() {
            checkInitialized();
            return height;
        }

        public byte[] getSnapshot(String imageType) throws MediaException {
            checkInitialized();
            throw new MediaException("snapshots are not supported");
        }
    }

    private final class MetaData implements MetaDataControl {
        public String[] getKeys() {
            checkClosed();
            int count = MediaMetaDataController.nativeCall0(table(256), player);
            String[] keys = new String[count < 0 ? 0 : count];
            for (int i = 0; i < keys.length; i++) {
                keys[i] = MediaMetaDataController.nativeGetText1(table(256), player, i);
            }
            return keys;
        }

        public String getKeyValue(String key) {
            checkClosed();
            if (key == null) {
                throw new IllegalArgumentException("no key");
            }
            String[] keys = getKeys();
            for (int i = 0; i < keys.length; i++) {
                if (key.equals(keys[i])) {
                    return MediaMetaDataController.nativeGetText2(table(256), player, i);
                }
            }
            return null;
        }
    }

    private final class Frames implements FramePositioningControl {
        public int seek(int frameNumber) {
            long time = mapFrameToTime(frameNumber < 0 ? 0 : frameNumber);
            if (time >= 0) {
                try {
                    setMediaTime(time);
                } catch (MediaException e) {
                    // stays where it is
                }
            }
            return MediaFrameController.nativeGetCurrentFrame(table(17), player);
        }

        public int skip(int framesToSkip) {
            int from = MediaFrameController.nativeGetCurrentFrame(table(17), player);
            return seek(from + framesToSkip) - from;
        }

        public long mapFrameToTime(int frameNumber) {
            return MediaFrameController.nativeFrameToTime(table(17), player, frameNumber);
        }

        public int mapTimeToFrame(long mediaTime) {
            return MediaFrameController.nativeTimeToFrame(table(17), player, mediaTime);
        }
    }
}
