package java.util;

/** A point in time, in milliseconds since 1970-01-01 00:00:00 GMT. */
public class Date {
    private static final String[] DAYS = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    private static final String[] MONTHS = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
        "Aug", "Sep", "Oct", "Nov", "Dec" };

    private long millis;

    public Date() {
        this(System.currentTimeMillis());
    }

    public Date(long date) {
        millis = date;
    }

    public long getTime() {
        return millis;
    }

    public void setTime(long time) {
        millis = time;
    }

    public boolean equals(Object obj) {
        return obj instanceof Date && ((Date) obj).millis == millis;
    }

    public int hashCode() {
        return (int) (millis ^ (millis >>> 32));
    }

    /** "EEE MMM dd HH:mm:ss zzz yyyy" in the default time zone. */
    public String toString() {
        Calendar calendar = Calendar.getInstance();
        calendar.setTime(this);
        StringBuffer text = new StringBuffer(28);
        text.append(DAYS[calendar.get(Calendar.DAY_OF_WEEK) - 1]).append(' ');
        text.append(MONTHS[calendar.get(Calendar.MONTH)]).append(' ');
        twoDigits(text, calendar.get(Calendar.DATE)).append(' ');
        twoDigits(text, calendar.get(Calendar.HOUR_OF_DAY)).append(':');
        twoDigits(text, calendar.get(Calendar.MINUTE)).append(':');
        twoDigits(text, calendar.get(Calendar.SECOND)).append(' ');
        String id = calendar.getTimeZone().getID();
        text.append(id == null ? "GMT" : id).append(' ');
        return text.append(calendar.get(Calendar.YEAR)).toString();
    }

    private static StringBuffer twoDigits(StringBuffer text, int value) {
        if (value < 10) {
            text.append('0');
        }
        return text.append(value);
    }
}
