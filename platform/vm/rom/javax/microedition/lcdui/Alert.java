package javax.microedition.lcdui;

import com.mivrel.kivo.KivoAlert;
import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoGauge;
import java.util.Timer;
import java.util.TimerTask;

/**
 * A screen shown over the MIDlet for a while: its text under its title, drawn by the toolkit's
 * alert. When its timeout runs out or the user dismisses it, the display shows the next
 * displayable (its listener hears DISMISS_COMMAND instead when it has one).
 */
public class Alert extends Screen {
    public static final int FOREVER = -2;
    public static final Command DISMISS_COMMAND = new Command("", Command.OK, 0);

    private static final int DEFAULT_TIMEOUT = 2000;
    private static Timer s_timer;

    private final KivoAlert m_alert = new KivoAlert(KivoComponent.AS_ALERT);
    private String m_text;
    private Image m_image;
    private AlertType m_type;
    private int m_timeout = DEFAULT_TIMEOUT;
    private Displayable m_next;
    private TimerTask m_dismissal;
    private boolean m_listening;
    private Gauge m_indicator;

    public Alert(String title) {
        this(title, null, null, null);
    }

    public Alert(String title, String alertText, Image alertImage, AlertType alertType) {
        setTitle(title);
        setString(alertText);
        setImage(alertImage);
        setType(alertType);
    }

    KivoComponent body() {
        return m_alert;
    }

    public int getDefaultTimeout() {
        return DEFAULT_TIMEOUT;
    }

    public int getTimeout() {
        return m_timeout;
    }

    public void setTimeout(int time) {
        if (time <= 0 && time != FOREVER) {
            throw new IllegalArgumentException();
        }
        m_timeout = time;
    }

    public AlertType getType() {
        return m_type;
    }

    public void setType(AlertType type) {
        m_type = type;
        m_alert.setAlertType(type == null ? 5 : type.kind());
    }

    public String getString() {
        return m_text;
    }

    public void setString(String str) {
        m_text = str;
        m_alert.setMessage(str);
        repaintScreen();
    }

    public Image getImage() {
        return m_image;
    }

    public void setImage(Image img) {
        if (img != null && img.isMutable()) {
            img = Image.createImage(img);
        }
        m_image = img;
    }

    public Gauge getIndicator() {
        return m_indicator;
    }

    public void setIndicator(Gauge indicator) {
        synchronized (Display.s_eventLock) {
            if (indicator != null && indicator != m_indicator
                    && (indicator.isInteractive() || indicator.m_owner != null
                            || !indicator.isBare())) {
                throw new IllegalArgumentException();
            }
            if (m_indicator != null) {
                m_indicator.m_owner = null;
            }
            m_indicator = indicator;
            if (indicator != null) {
                indicator.m_owner = this;
            }
            m_alert.setIndicator(indicator == null ? null : (KivoGauge) indicator.content());
        }
        repaintScreen();
    }

    public void setCommandListener(CommandListener l) {
        super.setCommandListener(l);
        m_listening = l != null;
    }

    /** Shown before the next displayable: the alert starts its timeout. */
    void showAlert(Displayable next) {
        m_next = next;
    }

    void showNotify() {
        super.showNotify();
        Display display = Display.getShownDisplay();
        if (m_type != null && display != null) {
            m_type.playSound(display);
        }
        if (m_timeout != FOREVER) {
            synchronized (Alert.class) {
                if (s_timer == null) {
                    s_timer = new Timer();
                }
                m_dismissal = new TimerTask() {
                    public void run() {
                        Display.callSeriallyOnDisplay(new Runnable() {
                            public void run() {
                                dismiss();
                            }
                        });
                    }
                };
                s_timer.schedule(m_dismissal, m_timeout);
            }
        }
    }

    void hideNotify() {
        if (m_dismissal != null) {
            m_dismissal.cancel();
            m_dismissal = null;
        }
        super.hideNotify();
    }

    // The select key dismisses the alert as its dismiss command does
    void keyRowEvent(int kind, int row) {
        if (kind == 0 && row == 20 && isShown()) {
            dismiss();
            return;
        }
        super.keyRowEvent(kind, row);
    }

    void dismiss() {
        if (!isShown()) {
            return;
        }
        if (m_listening) {
            fireCommand(DISMISS_COMMAND);
        } else if (m_next != null) {
            Display.getShownDisplay().setCurrent(m_next);
        }
    }
}
