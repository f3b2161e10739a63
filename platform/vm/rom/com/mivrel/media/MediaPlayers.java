package com.mivrel.media;

import com.mivrel.media.core.MediaStream;
import com.mivrel.media.core.MediaStreamType;
import com.mivrel.media.core.MediaType;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;

/** Manager's work: players from locators and input streams, and the supported lists. */
public final class MediaPlayers {
    private static final String DEVICE = "device";
    private static final String[] NONE = new String[0];

    private MediaPlayers() {
    }

    public static String[] contentTypes(String protocol) {
        if (protocol == null || DEVICE.equals(protocol) || isProtocol(protocol)) {
            return MediaType.contentTypes();
        }
        return NONE;
    }

    public static String[] protocols(String contentType) {
        if (contentType != null && MediaType.forContentType(contentType) == null) {
            return NONE;
        }
        return MediaManager.protocols();
    }

    private static boolean isProtocol(String protocol) {
        String[] all = MediaManager.protocols();
        for (int i = 0; i < all.length; i++) {
            if (all[i].equals(protocol)) {
                return true;
            }
        }
        return false;
    }

    public static Player create(String locator) throws IOException, MediaException {
        int colon = locator.indexOf(':');
        if (colon < 1) {
            throw new MediaException("malformed locator " + locator);
        }
        String scheme = locator.substring(0, colon).toLowerCase();
        if (locator.equals(javax.microedition.media.Manager.TONE_DEVICE_LOCATOR)) {
            MediaType tone = MediaType.forCode(PlayerImpl.TONE_TYPE);
            if (tone == null) {
                throw new MediaException("no tone player");
            }
            return new PlayerImpl(tone, (byte[]) null);
        }
        if (scheme.equals(DEVICE)) {
            throw new MediaException("no device " + locator);
        }
        if (scheme.equals("resource")) {
            InputStream in = MediaPlayers.class.getResourceAsStream(locator.substring(colon + 1));
            if (in == null) {
                throw new IOException("no resource " + locator);
            }
            try {
                return create(in, null);
            } finally {
                in.close();
            }
        }
        return createOnStream(locator);
    }

    // A locator the media layer's stream handler opens (file and rtsp locators).
    private static Player createOnStream(String locator) throws MediaException {
        int handler = MediaStreamType.nativeGetCount() > 0 ? MediaStreamType.nativeGetHandler(0)
                : 0;
        int stream = MediaStream.nativeCreate(handler, locator);
        if (stream <= 0) {
            throw new MediaException("cannot open " + locator);
        }
        MediaStream owner = new MediaStream(handler, stream);
        MediaType type = MediaType.forContentType(MediaStream.nativeGetContentType(stream, handler));
        if (type == null || !MediaType.nativeIsStreamCapable(type.getHandler())) {
            MediaStream.nativeDelete(stream, handler);
            throw new MediaException("no player for " + locator);
        }
        return new PlayerImpl(type, owner);
    }

    public static Player create(InputStream stream, String contentType)
            throws IOException, MediaException {
        byte[] data = readAll(stream);
        MediaType type;
        if (contentType != null) {
            type = MediaType.forContentType(contentType);
            if (type == null) {
                throw new MediaException("unsupported content type " + contentType);
            }
        } else {
            type = MediaType.forData(data);
            if (type == null) {
                throw new MediaException("the data is of no type the system plays");
            }
        }
        return new PlayerImpl(type, data);
    }

    private static byte[] readAll(InputStream stream) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] chunk = new byte[4096];
        for (int n; (n = stream.read(chunk, 0, chunk.length)) > 0;) {
            out.write(chunk, 0, n);
        }
        return out.toByteArray();
    }
}
