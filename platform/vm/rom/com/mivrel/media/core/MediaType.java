package com.mivrel.media.core;

/** A media type the port plays: its code and its handler table (an id of the media layer). */
public final class MediaType {
    /** The handler table's id. */
    int controllerID;
    private final int typeCode;

    static {
        nativeInitialize();
    }

    private MediaType(int typeCode, int handler) {
        this.typeCode = typeCode;
        this.controllerID = handler;
    }

    /** The type of that code, or null when no player plays it. */
    public static MediaType forCode(int typeCode) {
        int handler = nativeGetHandler(typeCode);
        return handler == 0 ? null : new MediaType(typeCode, handler);
    }

    /** The type of a MIME type (parameters after ';' ignored, case ignored), or null. */
    public static MediaType forContentType(String contentType) {
        if (contentType == null) {
            return null;
        }
        int semicolon = contentType.indexOf(';');
        String bare = (semicolon < 0 ? contentType : contentType.substring(0, semicolon))
                .trim().toLowerCase();
        int[] codes = nativeGetTypeIds();
        for (int i = 0; i < codes.length; i++) {
            int handler = nativeGetHandler(codes[i]);
            String mime = nativeGetMimeType(handler);
            if (mime != null && mime.toLowerCase().equals(bare)) {
                return new MediaType(codes[i], handler);
            }
        }
        return null;
    }

    /** The type whose signature the data carries, or null. */
    public static MediaType forData(byte[] data) {
        int code = nativeSelectType(data);
        return code == -1 ? null : forCode(code);
    }

    /** The MIME types of every type with a player, in the media layer's order. */
    public static String[] contentTypes() {
        int[] codes = nativeGetTypeIds();
        String[] types = new String[codes.length];
        for (int i = 0; i < codes.length; i++) {
            types[i] = nativeGetMimeType(nativeGetHandler(codes[i]));
        }
        return types;
    }

    public int getCode() {
        return typeCode;
    }

    public int getHandler() {
        return controllerID;
    }

    public String getContentType() {
        return nativeGetMimeType(controllerID);
    }

    public static native void nativeInitialize();

    public static native int nativeSelectType(byte[] data);

    public static native boolean nativeIsStreamCapable(int handler);

    public static native boolean nativeHasInputstream(int handler);

    public static native int nativeGetHandler(int typeCode);

    public static native String nativeGetMimeType(int handler);

    public static native int[] nativeGetTypeIds();
}
