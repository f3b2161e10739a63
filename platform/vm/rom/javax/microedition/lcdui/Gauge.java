package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoGauge;
import java.util.Timer;
import java.util.TimerTask;

/**
 * A value between 0 and a maximum over the toolkit's gauge: an interactive one is changed by the
 * left and right keys. One of indefinite range shows activity instead, stepped by the toolkit.
 */
public class Gauge extends Item {
    public static final int INDEFINITE = -1;
    public static final int CONTINUOUS_IDLE = 0;
    public static final int INCREMENTAL_IDLE = 1;
    public static final int CONTINUOUS_RUNNING = 2;
    public static final int INCREMENTAL_UPDATING = 3;

    private static final int AS_GAUGE = 269;
    // A running gauge steps this often while shown
    private static final int RUNNING_STEP_MS = 250;
    private static Timer s_timer;

    private final boolean m_interactive;
    private int m_max;
    private int m_value;
    private KivoGauge m_peer;
    private TimerTask m_running;

    public Gauge(String label, boolean interactive, int maxValue, int initialValue) {
        super(label);
        m_interactive = interactive;
        checkMax(maxValue);
        m_max = maxValue;
        setValue(initialValue);
    }

    public void setValue(int value) {
        synchronized (Display.s_eventLock) {
            if (m_max == INDEFINITE) {
                if (value < CONTINUOUS_IDLE || value > INCREMENTAL_UPDATING) {
                    throw new IllegalArgumentException();
                }
                boolean update = value == INCREMENTAL_UPDATING;
                m_value = value;
                if (m_peer != null) {
                    showIndefinite(update);
                }
            } else {
                m_value = Math.max(0, Math.min(value, m_max));
                if (m_peer != null) {
                    m_peer.setValue(m_value);
                }
            }
        }
        invalidate();
    }

    public int getValue() {
        synchronized (Display.s_eventLock) {
            return m_value;
        }
    }

    public void setMaxValue(int maxValue) {
        checkMax(maxValue);
        synchronized (Display.s_eventLock) {
            int old = m_max;
            m_max = maxValue;
            if (maxValue == INDEFINITE) {
                m_value = old == INDEFINITE ? m_value : CONTINUOUS_IDLE;
            } else {
                m_value = old == INDEFINITE ? 0 : Math.min(m_value, maxValue);
            }
            if (m_peer != null) {
                showAll();
            }
        }
        invalidate();
    }

    public int getMaxValue() {
        return m_max;
    }

    public boolean isInteractive() {
        return m_interactive;
    }

    // An alert's indicator takes no label, layout, commands or size of its own

    public void setLabel(String label) {
        checkNotInAlert();
        super.setLabel(label);
    }

    public void setLayout(int layout) {
        checkNotInAlert();
        super.setLayout(layout);
    }

    public void addCommand(Command cmd) {
        checkNotInAlert();
        super.addCommand(cmd);
    }

    public void setDefaultCommand(Command cmd) {
        checkNotInAlert();
        super.setDefaultCommand(cmd);
    }

    public void setItemCommandListener(ItemCommandListener l) {
        checkNotInAlert();
        super.setItemCommandListener(l);
    }

    public void setPreferredSize(int width, int height) {
        checkNotInAlert();
        super.setPreferredSize(width, height);
    }

    KivoComponent content() {
        if (m_peer == null) {
            m_peer = new KivoGauge(AS_GAUGE);
            // Focused, an interactive gauge takes left and right at once
            m_peer.setFocusPolicy(m_interactive ? 1 : 0);
            showAll();
        }
        return m_peer;
    }

    boolean focusable() {
        return m_interactive || super.focusable();
    }

    boolean fillsWidth() {
        return true;
    }

    boolean selectsDefault() {
        return !m_interactive;
    }

    boolean takesKeys() {
        return m_interactive;
    }

    // The left or right key moved the value: the user's change when it differs from the kept one
    boolean componentEvent(KivoGUIEvent event) {
        if (event.eventID != Screen.GUI_VALUE_CHANGED || !m_interactive || m_max == INDEFINITE) {
            return false;
        }
        int shown = m_peer.getValue();
        if (shown == m_value) {
            return false;
        }
        m_value = shown;
        return true;
    }

    void shownChanged(boolean shown) {
        if (shown && m_max == INDEFINITE && m_value == CONTINUOUS_RUNNING) {
            startRunning();
        } else if (!shown) {
            stopRunning();
        }
    }

    private void showAll() {
        if (m_max == INDEFINITE) {
            m_peer.setMode(1);
            showIndefinite(false);
        } else {
            stopRunning();
            m_peer.setMode(0);
            m_peer.setMaxValue(m_max);
            m_peer.setValue(m_value);
        }
    }

    private void showIndefinite(boolean update) {
        if (m_value == CONTINUOUS_RUNNING) {
            startRunning();
            return;
        }
        stopRunning();
        if (m_value == INCREMENTAL_UPDATING) {
            if (update) {
                m_peer.increment(1);
            }
        } else {
            m_peer.idle(m_value == INCREMENTAL_IDLE ? 1 : 0);
        }
    }

    private void startRunning() {
        if (m_running != null || m_owner == null) {
            return;
        }
        if (s_timer == null) {
            s_timer = new Timer();
        }
        m_running = new TimerTask() {
            public void run() {
                Display.callSeriallyOnDisplay(new Runnable() {
                    public void run() {
                        step();
                    }
                });
            }
        };
        s_timer.schedule(m_running, RUNNING_STEP_MS, RUNNING_STEP_MS);
    }

    private void stopRunning() {
        if (m_running != null) {
            m_running.cancel();
            m_running = null;
        }
    }

    private void step() {
        synchronized (Display.s_eventLock) {
            if (m_running != null && m_peer != null) {
                m_peer.increment(0);
            }
        }
        invalidate();
    }

    private void checkNotInAlert() {
        if (m_owner instanceof Alert) {
            throw new IllegalStateException();
        }
    }

    private void checkMax(int maxValue) {
        if (maxValue == INDEFINITE ? m_interactive : maxValue <= 0) {
            throw new IllegalArgumentException();
        }
    }
}
