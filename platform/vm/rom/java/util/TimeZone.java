package java.util;

import com.sun.cldc.util.j2me.TimeZoneImpl;

/**
 * A time zone: one of the handset's table of zones (TimeZoneImpl), or a custom fixed offset
 * "GMT+hh:mm", "GMT-hhmm"; an unknown ID gives GMT. The default is the zone the VM option
 * "default.timezone" names, else GMT.
 */
public abstract class TimeZone {
    private static TimeZone defaultZone;

    public TimeZone() {
    }

    public abstract int getOffset(int era, int year, int month, int day, int dayOfWeek,
            int millis);

    public abstract int getRawOffset();

    public abstract boolean useDaylightTime();

    public String getID() {
        return null;
    }

    public static synchronized TimeZone getTimeZone(String ID) {
        if (ID == null) {
            throw new NullPointerException();
        }
        TimeZone zone = TimeZoneImpl.find(ID);
        if (zone != null) {
            return zone;
        }
        int offset = parseCustomOffset(ID);
        if (offset == Integer.MIN_VALUE) {
            return new Fixed("GMT", 0);
        }
        return new Fixed(customID(offset, ID.charAt(3)), offset);
    }

    // The normal form of a custom ID: "GMT", the sign, two digits of hours, ':' and two of
    // minutes ("GMT-0800" and "GMT-8" become "GMT-08:00").
    private static String customID(int offset, char sign) {
        int minutes = Math.abs(offset) / 60000;
        StringBuffer id = new StringBuffer("GMT");
        id.append(sign);
        id.append((char) ('0' + minutes / 600)).append((char) ('0' + minutes / 60 % 10));
        id.append(':');
        id.append((char) ('0' + minutes % 60 / 10)).append((char) ('0' + minutes % 10));
        return id.toString();
    }

    public static synchronized TimeZone getDefault() {
        if (defaultZone == null) {
            String id = TimeZoneImpl.defaultID();
            defaultZone = id != null ? getTimeZone(id) : new Fixed("GMT", 0);
        }
        return defaultZone;
    }

    public static String[] getAvailableIDs() {
        return TimeZoneImpl.availableIDs();
    }

    // "GMT+h", "GMT+hh", "GMT+hh:mm" or "GMT+hhmm" (also '-'), in milliseconds; MIN_VALUE when
    // the text has none of these forms.
    private static int parseCustomOffset(String id) {
        if (id.length() < 5 || !id.startsWith("GMT")) {
            return Integer.MIN_VALUE;
        }
        char sign = id.charAt(3);
        if (sign != '+' && sign != '-') {
            return Integer.MIN_VALUE;
        }
        String rest = id.substring(4);
        int hours;
        int minutes = 0;
        int colon = rest.indexOf(':');
        try {
            if (colon >= 0) {
                if (colon == 0 || colon > 2 || rest.length() - colon != 3) {
                    return Integer.MIN_VALUE;
                }
                hours = Integer.parseInt(rest.substring(0, colon));
                minutes = Integer.parseInt(rest.substring(colon + 1));
            } else if (rest.length() <= 2) {
                hours = Integer.parseInt(rest);
            } else if (rest.length() == 4) {
                hours = Integer.parseInt(rest.substring(0, 2));
                minutes = Integer.parseInt(rest.substring(2));
            } else {
                return Integer.MIN_VALUE;
            }
        } catch (NumberFormatException e) {
            return Integer.MIN_VALUE;
        }
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
            return Integer.MIN_VALUE;
        }
        int offset = (hours * 60 + minutes) * 60 * 1000;
        return sign == '-' ? -offset : offset;
    }

    private static final class Fixed extends TimeZone {
        private final String id;
        private final int rawOffset;

        Fixed(String id, int rawOffset) {
            this.id = id;
            this.rawOffset = rawOffset;
        }

        public int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis) {
            return rawOffset;
        }

        public int getRawOffset() {
            return rawOffset;
        }

        public boolean useDaylightTime() {
            return false;
        }

        public String getID() {
            return id;
        }
    }
}
