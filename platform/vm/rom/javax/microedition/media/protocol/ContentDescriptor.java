package javax.microedition.media.protocol;

/** The content type of the media a SourceStream carries. */
public class ContentDescriptor {
    private final String contentType;

    public ContentDescriptor(String contentType) {
        this.contentType = contentType;
    }

    public String getContentType() {
        return contentType;
    }
}
