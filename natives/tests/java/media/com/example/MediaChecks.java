package com.example;

import com.mivrel.media.AbstractHandler;
import com.mivrel.media.MediaManager;
import com.mivrel.media.core.MediaBuffer;
import com.mivrel.media.core.MediaControl;
import com.mivrel.media.core.MediaFrameController;
import com.mivrel.media.core.MediaInputstream;
import com.mivrel.media.core.MediaMIDIController;
import com.mivrel.media.core.MediaMetaDataController;
import com.mivrel.media.core.MediaPitchController;
import com.mivrel.media.core.MediaSnapshotController;
import com.mivrel.media.core.MediaSpeedController;
import com.mivrel.media.core.MediaStopController;
import com.mivrel.media.core.MediaStream;
import com.mivrel.media.core.MediaStreamType;
import com.mivrel.media.core.MediaTempoController;
import com.mivrel.media.core.MediaType;
import com.mivrel.media.core.MediaUserController;
import com.mivrel.media.core.MediaVideoController;
import com.mivrel.media.core.MediaVolumeController;
import com.mivrel.media.core.RealtimeMIDIControl;

/** Drives the media natives directly over the media layer's tables, one line per check. */
public class MediaChecks {
    static final byte[] TONE = { -2, 1, 60, 8 };
    static final byte[] GIF = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0 };

    /** The pins the collector counts on the array: the test binds nativeCheckOpen to it. */
    static int pinCount(byte[] array) {
        return MediaBuffer.nativeCheckOpen(0, array);
    }

    public static void main(String[] args) {
        MediaType.nativeInitialize();
        MediaControl.nativeInitialize();
        MediaManager.nativeInitialize();
        System.out.println("select " + MediaType.nativeSelectType(TONE) + " "
                + MediaType.nativeSelectType(GIF) + " "
                + MediaType.nativeSelectType(new byte[] { 1, 2, 3 }) + " "
                + MediaType.nativeSelectType(new byte[0]));
        int tone = MediaType.nativeGetHandler(257);
        int gif = MediaType.nativeGetHandler(274);
        System.out.println("handlers " + (tone != 0) + " " + (gif != 0) + " "
                + MediaType.nativeGetHandler(300) + " " + MediaType.nativeGetMimeType(tone) + " "
                + MediaType.nativeGetMimeType(0) + " " + MediaType.nativeGetMimeType(12345));
        System.out.println("types " + MediaType.nativeGetTypeIds().length + " "
                + AbstractHandler.handlerNames()[0]);

        int[] codes = { 4096, 1, 3, 5, 4, 2, 65535, 65536, 16, 17, 999, 0x10000001 };
        StringBuffer names = new StringBuffer("names");
        for (int i = 0; i < codes.length; i++) {
            names.append(' ').append(MediaControl.nativeGetControlName(codes[i], tone));
        }
        names.append(" |");
        for (int i = 0; i < codes.length; i++) {
            names.append(' ').append(MediaControl.nativeGetControlName(codes[i], gif));
        }
        names.append(" | ").append(MediaControl.nativeGetControlName(4096, 0));
        names.append(' ').append(MediaControl.nativeGetControlName(1, 0));
        System.out.println(names);

        System.out.println("tables " + MediaTempoController.nativeGetTable(gif) + " "
                + (MediaVolumeController.nativeGetTable(tone) != 0) + " "
                + MediaVideoController.nativeGetTable(tone) + " "
                + (MediaVideoController.nativeGetTable(gif) != 0) + " "
                + MediaTempoController.nativeGetTable(0));

        // Tables that are missing, 0 or an id of another kind, answer without a call.
        int volume = MediaVolumeController.nativeGetTable(tone);
        System.out.println("missing " + MediaVolumeController.nativeSetLevel(0, 1, 50) + " "
                + MediaVolumeController.nativeSetLevel(tone, 1, 50) + " "
                + MediaVolumeController.nativeSetLevel(0x7FFFFFFF, 1, 50) + " "
                + MediaTempoController.nativeGetLevel(volume, 1) + " "
                + MediaSpeedController.nativeGetMinimum(0, 1) + " "
                + MediaPitchController.nativeGetMinimum(0, 1) + " "
                + MediaMetaDataController.nativeCall0(0, 1) + " "
                + MediaVideoController.nativeSetBounds(0, 1, 0, 0, 10, 10, 0, 0) + " "
                + MediaFrameController.nativeGetCurrentFrame(0, 1) + " "
                + MediaFrameController.nativeFrameToTime(0, 1, 1) + " "
                + MediaSnapshotController.nativeGetSnapshot(0, 1) + " "
                + MediaMIDIController.nativeGetText12(0, 1, 0, 0, 0) + " "
                + MediaMIDIController.nativeGetList7(0, 1, false) + " "
                + MediaUserController.nativeGetText5(0, 1, 2, 3) + " "
                + MediaUserController.nativeSetText4(0, 1, 2, 3, null) + " "
                + RealtimeMIDIControl.nativeGetHandler() + " "
                + RealtimeMIDIControl.nativeCreate(0) + " "
                + MediaControl.nativeCreatePlayer(257, 0) + " "
                + MediaControl.nativeLoad(9999, 1) + " "
                + MediaControl.nativeGetTime(9999, 1) + " "
                + MediaBuffer.nativeGetDuration(0, 1) + " "
                + MediaBuffer.nativeCall5(0, 1) + " "
                + MediaControl.nativeGetUserControlCount(tone));

        String[] protocols = MediaManager.protocols();
        System.out.println("protocols " + protocols.length + " " + protocols[0] + " "
                + protocols[1] + " " + protocols[2] + " " + MediaManager.nativeGetProtocol(3)
                + " " + MediaManager.nativeGetProtocol(-1) + " "
                + MediaManager.nativeGetRecordTypeCount(null) + " "
                + MediaManager.nativeGetSnapshotType(null, 0) + " "
                + MediaManager.nativeGetFlag());

        int streams = MediaStreamType.nativeGetHandler(0);
        System.out.println("streams " + MediaStreamType.nativeGetCount() + " "
                + MediaStreamType.nativeGetScheme(streams) + " "
                + MediaStreamType.nativeGetScheme(0) + " "
                + MediaStreamType.nativeGetHandler(1) + " " + MediaStream.nativeCreate(0, "x")
                + " " + MediaStream.nativeDelete(1, 0) + " "
                + MediaStream.nativeGetPermission(1, 0));
        int stream = MediaStream.nativeCreate(streams, "rtsp://127.0.0.1/clip.3gp");
        System.out.println("rtsp " + (stream > 0) + " "
                + MediaStream.nativeGetPermission(stream, streams) + " "
                + MediaStream.nativeGetContentType(stream, streams) + " "
                + MediaStream.nativeDelete(stream, streams));

        System.out.println("inputstream " + MediaInputstream.nativeRegister() + " "
                + MediaInputstream.nativeGetInputstreamControl(tone) + " "
                + MediaInputstream.nativeGetInputstreamControl(0) + " "
                + MediaType.nativeHasInputstream(tone) + " "
                + MediaType.nativeIsStreamCapable(tone) + " "
                + MediaType.nativeIsStreamCapable(gif));
        byte[] four = new byte[4];
        int[] lengths = { 5, -1, 4, 0 };
        StringBuffer feeds = new StringBuffer("feed");
        for (int i = 0; i < lengths.length; i++) {
            String answer;
            try {
                answer = String.valueOf(MediaInputstream.nativeFeed(0, four, lengths[i], false));
            } catch (ArrayIndexOutOfBoundsException e) {
                answer = "bounds";
            }
            feeds.append(' ').append(answer);
        }
        try {
            MediaInputstream.nativeFeedAlternate(0, null, 0, true);
        } catch (NullPointerException e) {
            feeds.append(" null");
        }
        System.out.println(feeds);

        players(tone);
        pins();
        System.out.println("done");
    }

    // A tone player through its table: data, duration, load, 64-bit stop times, ranges.
    static void players(int tone) {
        int player = MediaControl.nativeCreatePlayer(257, tone);
        MediaBuffer data = new MediaBuffer(257, TONE);
        data.lock();
        System.out.println("player " + (player > 0) + " "
                + MediaControl.nativeGetState(tone, player) + " "
                + MediaControl.nativeSet(tone, player, data.getData(), 0) + " "
                + MediaControl.nativeGetState(tone, player) + " "
                + MediaBuffer.nativeGetDuration(tone, player) + " "
                + MediaControl.nativeLoad(tone, player) + " "
                + MediaControl.nativeGetState(tone, player) + " "
                + MediaControl.nativeGetTime(tone, player) + " "
                + MediaControl.nativeSet(tone, player, new byte[] { 1, 2 }, 0));
        int stop = MediaStopController.nativeGetTable(tone);
        long far = 0x123456789ABL;
        System.out.println("stop " + MediaStopController.nativeSetStopTime(stop, player, far) + " "
                + Long.toString(MediaStopController.nativeGetStopTime(stop, player), 16) + " "
                + MediaStopController.nativeSetStopTime(stop, player, -2) + " "
                + MediaStopController.nativeGetStopTime(stop, player) + " "
                + MediaStopController.nativeGetStopTime(stop, 9999));
        int pitch = MediaPitchController.nativeGetTable(tone);
        int speed = MediaSpeedController.nativeGetTable(tone);
        int tempo = MediaTempoController.nativeGetTable(tone);
        System.out.println("ranges " + MediaPitchController.nativeGetMinimum(pitch, player) + " "
                + MediaPitchController.nativeGetMaximum(pitch, player) + " "
                + MediaSpeedController.nativeGetMinimum(speed, player) + " "
                + MediaSpeedController.nativeGetMaximum(speed, player) + " "
                + MediaTempoController.nativeGetLevel(tempo, player) + " "
                + MediaPitchController.nativeSetLevel(pitch, player, 99999));
        MediaControl control = new MediaControl(257, player);
        control.destroy();
        System.out.println("destroyed " + MediaControl.nativeGetState(tone, player) + " "
                + control.getPlayerID());
        data.unlock();
    }

    // A buffer's finalizer releases the pin it holds, and only that.
    static void pins() {
        byte[] held = new byte[16];
        byte[] unheld = new byte[16];
        MediaBuffer locked = new MediaBuffer(257, held);
        locked.lock();
        locked.lock();
        MediaBuffer.nativeLockData(unheld);
        MediaBuffer free = new MediaBuffer(257, unheld);
        System.out.println("pins " + pinCount(held) + " " + pinCount(unheld) + " "
                + locked.getLockCount() + " " + free.getLockCount());
        locked = null;
        free = null;
        System.gc();
        System.gc();
        System.out.println("after " + pinCount(held) + " " + pinCount(unheld));
        MediaBuffer.nativeUnlockData(unheld);
    }
}
