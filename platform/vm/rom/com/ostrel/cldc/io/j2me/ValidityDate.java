package com.ostrel.cldc.io.j2me;

/** A certificate's validity time as the natives hand it over, and its reading as a date. */
public final class ValidityDate {
    byte[] arrayData;
    int timeType;

    /** The text with a four-digit year: the century before a two-digit one (type 0). */
    String text() {
        if (arrayData == null) {
            return null;
        }
        String text = new String(arrayData);
        if (timeType == 0 && text.length() > 0) {
            char first = text.charAt(0);
            text = (first >= '0' && first <= '4' ? "20" : "19") + text;
        }
        return text;
    }

    /**
     * Milliseconds since 1970 of YYYYMMDDHHMM[SS]Z, 0 for text that is not such a time.
     */
    public static long parse(String text) {
        if (text == null || text.length() < 12) {
            return 0;
        }
        try {
            int year = Integer.parseInt(text.substring(0, 4));
            int month = Integer.parseInt(text.substring(4, 6));
            int day = Integer.parseInt(text.substring(6, 8));
            int hour = Integer.parseInt(text.substring(8, 10));
            int minute = Integer.parseInt(text.substring(10, 12));
            int second = 0;
            if (text.length() >= 14 && text.charAt(12) != 'Z') {
                second = Integer.parseInt(text.substring(12, 14));
            }
            return (((daysFromEpoch(year, month, day) * 24 + hour) * 60 + minute) * 60 + second)
                * 1000L;
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    // Days from 1970-01-01 to the civil date
    private static long daysFromEpoch(int year, int month, int day) {
        int y = month <= 2 ? year - 1 : year;
        int era = (y >= 0 ? y : y - 399) / 400;
        int yoe = y - era * 400;
        int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097L + doe - 719468L;
    }
}
