package com.mivrel.media;

import com.mivrel.media.core.MediaStream;
import com.mivrel.media.core.MediaStreamType;
import com.mivrel.media.core.MediaType;
import com.ostrel.cldc.io.j2me.ConnectionPermission;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.protocol.ContentDescriptor;
import javax.microedition.media.protocol.DataSource;
import javax.microedition.media.protocol.SourceStream;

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
        if (scheme.equals("capture")) {
            // no recording device: RecordControl and camera snapshots are not served
            throw new MediaException("no capture device " + locator);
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

    // A locator the media layer's stream handler opens (file, http and rtsp locators), once the
    // running suite holds the permission the stream names.
    private static Player createOnStream(String locator) throws MediaException {
        int handler = MediaStreamType.nativeGetCount() > 0 ? MediaStreamType.nativeGetHandler(0)
                : 0;
        int stream = MediaStream.nativeCreate(handler, locator);
        if (stream <= 0) {
            throw new MediaException("cannot open " + locator);
        }
        String permission = MediaStream.nativeGetPermission(stream, handler);
        try {
            if (permission == null || permission.length() == 0) {
                throw new SecurityException("no permission names " + locator);
            }
            ConnectionPermission.check(permission, locator);
        } catch (SecurityException e) {
            MediaStream.nativeDelete(stream, handler);
            throw e;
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
        return create(readAll(stream), contentType);
    }

    private static PlayerImpl create(byte[] data, String contentType) throws MediaException {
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

    /**
     * A player over an application's source: its first stream read whole, as an input stream
     * is, the type the source's or else the stream's, or else found in the data. The source
     * stays connected until the player is closed.
     */
    public static Player create(DataSource source) throws IOException, MediaException {
        source.connect();
        try {
            SourceStream[] streams = source.getStreams();
            if (streams == null || streams.length == 0 || streams[0] == null) {
                throw new MediaException("the source has no stream");
            }
            String contentType = source.getContentType();
            ContentDescriptor descriptor = streams[0].getContentDescriptor();
            if (contentType == null && descriptor != null) {
                contentType = descriptor.getContentType();
            }
            source.start();
            byte[] data = readAll(streams[0]);
            source.stop();
            PlayerImpl player = create(data, contentType);
            player.setSource(source);
            return player;
        } catch (IOException e) {
            source.disconnect();
            throw e;
        } catch (MediaException e) {
            source.disconnect();
            throw e;
        } catch (RuntimeException e) {
            source.disconnect();
            throw e;
        }
    }

    private static byte[] readAll(SourceStream stream) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int size = stream.getTransferSize();
        byte[] chunk = new byte[size > 0 && size <= 65536 ? size : 4096];
        for (int n; (n = stream.read(chunk, 0, chunk.length)) > 0;) {
            out.write(chunk, 0, n);
        }
        return out.toByteArray();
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
