package javax.microedition.lcdui;

import com.mivrel.kivo.KivoButton;
import com.mivrel.kivo.KivoComponent;

/**
 * A picture over the toolkit's button, which shows the alternative text while there is no
 * picture. A mutable image is shown as it was when it was given.
 */
public class ImageItem extends Item {
    private static final int AS_IMAGE_ITEM = 270;

    private final int m_appearance;
    private Image m_image;
    private Image m_shown;
    private String m_altText;
    private KivoButton m_peer;

    public ImageItem(String label, Image img, int layout, String altText) {
        this(label, img, layout, altText, PLAIN);
    }

    public ImageItem(String label, Image image, int layout, String altText, int appearanceMode) {
        super(label);
        if (appearanceMode < PLAIN || appearanceMode > BUTTON) {
            throw new IllegalArgumentException();
        }
        setLayout(layout);
        m_appearance = appearanceMode;
        m_altText = altText;
        keep(image);
    }

    public Image getImage() {
        return m_image;
    }

    public void setImage(Image img) {
        synchronized (Display.s_eventLock) {
            keep(img);
            if (m_peer != null) {
                showImage();
            }
        }
        invalidate();
    }

    public String getAltText() {
        return m_altText;
    }

    public void setAltText(String text) {
        m_altText = text;
        synchronized (Display.s_eventLock) {
            if (m_peer != null) {
                showImage();
            }
        }
        invalidate();
    }

    public int getLayout() {
        return super.getLayout();
    }

    public void setLayout(int layout) {
        super.setLayout(layout);
    }

    public int getAppearanceMode() {
        return m_appearance;
    }

    KivoComponent content() {
        if (m_peer == null) {
            m_peer = new KivoButton(AS_IMAGE_ITEM);
            showImage();
        }
        return m_peer;
    }

    // A press of the button is the default command's, which the form runs
    boolean componentEvent(KivoGUIEvent event) {
        return false;
    }

    private void keep(Image image) {
        m_image = image;
        m_shown = image != null && image.isMutable() ? Image.createImage(image) : image;
    }

    private void showImage() {
        if (m_shown != null) {
            m_peer.setImage(m_shown._nId);
        } else {
            m_peer.setText(m_altText == null ? "" : m_altText);
        }
    }
}
