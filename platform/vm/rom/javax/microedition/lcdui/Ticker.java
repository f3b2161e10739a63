package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoTicker;
import java.util.Timer;
import java.util.TimerTask;

/**
 * A line of text that runs across the top of the displayables showing it, drawn by the toolkit's
 * ticker. One ticker may be set on several displayables: the current one shows and moves it.
 */
public class Ticker {
    // The pace of the text: one step of the toolkit's ticker each period
    private static final int STEP_MS = 150;
    private static Timer s_timer;

    private String m_string;
    private KivoTicker m_peer;

    public Ticker(String str) {
        setString(str);
    }

    public void setString(String str) {
        if (str == null) {
            throw new NullPointerException();
        }
        synchronized (Display.s_eventLock) {
            m_string = str;
            if (m_peer != null) {
                m_peer.setText(str);
            }
        }
    }

    public String getString() {
        return m_string;
    }

    /** The toolkit's ticker, made at the first show. Under the event lock. */
    KivoTicker peer() {
        if (m_peer == null) {
            m_peer = new KivoTicker(KivoComponent.AS_TICKER);
            m_peer.setText(m_string);
        }
        return m_peer;
    }

    /** Moves the text of whichever ticker the current displayable shows, at the ticker's pace. */
    static synchronized void startMoving() {
        if (s_timer != null) {
            return;
        }
        s_timer = new Timer();
        s_timer.schedule(new TimerTask() {
            public void run() {
                Displayable shown = Display.s_current;
                if (shown == null || shown.getTicker() == null) {
                    return;
                }
                Display.callSeriallyOnDisplay(new Runnable() {
                    public void run() {
                        Displayable current = Display.s_current;
                        if (current != null) {
                            current.moveTicker();
                        }
                    }
                });
            }
        }, STEP_MS, STEP_MS);
    }
}
