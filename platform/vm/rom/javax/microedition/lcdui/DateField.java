package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoDateField;
import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

/**
 * A date, a time or both over the toolkit's date field, edited by the native date editor. A
 * time alone is a time of 1 January 1970; a date alone is its midnight.
 */
public class DateField extends Item {
    public static final int DATE = 1;
    public static final int TIME = 2;
    public static final int DATE_TIME = 3;

    private static final int AS_DATE_FIELD = 268;

    private int m_mode;
    private final TimeZone m_zone;
    private Date m_date;
    private KivoDateField m_peer;

    public DateField(String label, int mode) {
        this(label, mode, null);
    }

    public DateField(String label, int mode, TimeZone timeZone) {
        super(label);
        checkMode(mode);
        m_mode = mode;
        m_zone = timeZone == null ? TimeZone.getDefault() : timeZone;
    }

    public Date getDate() {
        synchronized (Display.s_eventLock) {
            return m_date == null ? null : new Date(m_date.getTime());
        }
    }

    public void setDate(Date date) {
        synchronized (Display.s_eventLock) {
            m_date = date == null ? null : trimmed(date.getTime(), m_mode);
            if (m_peer != null) {
                showDate();
            }
        }
        invalidate();
    }

    public int getInputMode() {
        return m_mode;
    }

    public void setInputMode(int mode) {
        checkMode(mode);
        synchronized (Display.s_eventLock) {
            m_mode = mode;
            if (m_date != null) {
                m_date = trimmed(m_date.getTime(), mode);
            }
            if (m_peer != null) {
                m_peer.setInputMode(mode);
                showDate();
            }
        }
        invalidate();
    }

    KivoComponent content() {
        if (m_peer == null) {
            m_peer = new KivoDateField(AS_DATE_FIELD);
            m_peer.setInputMode(m_mode);
            showDate();
        }
        return m_peer;
    }

    boolean focusable() {
        return true;
    }

    boolean fillsWidth() {
        return true;
    }

    boolean selectsDefault() {
        return false;
    }

    // The open date editor takes every key until it closes
    boolean keyRow(int kind, int row, int taken) {
        return m_peer.getState() >= 3 || super.keyRow(kind, row, taken);
    }

    // The editor saved a value: the user's change when it differs from the kept one
    boolean componentEvent(KivoGUIEvent event) {
        if (event.eventID != Screen.GUI_VALUE_CHANGED || m_peer == null || !m_peer.isValid()) {
            return false;
        }
        Calendar c = Calendar.getInstance(m_zone);
        c.setTime(new Date(0));
        c.set(Calendar.YEAR, m_peer.getYear());
        c.set(Calendar.MONTH, m_peer.getMonth());
        c.set(Calendar.DAY_OF_MONTH, m_peer.getDay());
        c.set(Calendar.HOUR_OF_DAY, m_peer.getHour());
        c.set(Calendar.MINUTE, m_peer.getMinute());
        c.set(Calendar.SECOND, 0);
        c.set(Calendar.MILLISECOND, 0);
        Date shown = trimmed(c.getTime().getTime(), m_mode);
        if (m_date != null && m_date.getTime() == shown.getTime()) {
            return false;
        }
        m_date = shown;
        invalidate();
        return true;
    }

    private void showDate() {
        if (m_date == null) {
            m_peer.invalidate();
            return;
        }
        Calendar c = Calendar.getInstance(m_zone);
        c.setTime(m_date);
        m_peer.setTime(c.get(Calendar.YEAR), (byte) c.get(Calendar.MONTH),
            (byte) c.get(Calendar.DAY_OF_MONTH), (byte) c.get(Calendar.HOUR_OF_DAY),
            (byte) c.get(Calendar.MINUTE));
    }

    // The value as the mode holds it: the time of day of 1 January 1970, or the date's midnight
    private Date trimmed(long time, int mode) {
        Calendar c = Calendar.getInstance(m_zone);
        c.setTime(new Date(time));
        if (mode == TIME) {
            c.set(Calendar.YEAR, 1970);
            c.set(Calendar.MONTH, Calendar.JANUARY);
            c.set(Calendar.DAY_OF_MONTH, 1);
        } else if (mode == DATE) {
            c.set(Calendar.HOUR_OF_DAY, 0);
            c.set(Calendar.MINUTE, 0);
        }
        c.set(Calendar.SECOND, 0);
        c.set(Calendar.MILLISECOND, 0);
        return c.getTime();
    }

    private static void checkMode(int mode) {
        if (mode != DATE && mode != TIME && mode != DATE_TIME) {
            throw new IllegalArgumentException();
        }
    }
}
