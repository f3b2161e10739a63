package com.sun.cldc.util.j2me;

import java.util.TimeZone;

/**
 * A zone of the handset's table of 318: its raw offset and one daylight rule, each side a
 * month with a day chosen by a mode (1 a fixed day, 2 the n-th weekday, negative n from the
 * end, 3 the first weekday on or after a day, 4 the last weekday on or before a day) and a wall
 * time (standard time at the start, daylight time at the end).
 */
public class TimeZoneImpl extends TimeZone {
    private static final int MS_PER_DAY = 24 * 60 * 60 * 1000;

    protected int rawOffset;
    protected boolean useDaylight;
    protected int dstSavings;
    protected int startMonth;
    protected int startDay;
    protected int startDayOfWeek;
    protected int startMode;
    protected int startTime;
    protected int endMonth;
    protected int endDay;
    protected int endDayOfWeek;
    protected int endMode;
    protected int endTime;

    private String id;

    protected TimeZoneImpl(String id) {
        this.id = id;
    }

    TimeZoneImpl(String id, int rawOffset) {
        this.id = id;
        this.rawOffset = rawOffset;
    }

    /** The zone of the table with this ID, null when there is none. */
    public static TimeZone find(String id) {
        int index = nativeGetTimeZoneIndex(id);
        if (index < 0) {
            return null;
        }
        TimeZoneImpl zone = id.equals("Asia/Jerusalem") ? new YearRuleTimeZone(id)
                : new TimeZoneImpl(id);
        zone.nativeLoadRules(index);
        return zone;
    }

    public static String[] availableIDs() {
        int count = nativeGetTimeZoneCount();
        String[] ids = new String[count];
        for (int i = 0; i < count; ++i) {
            ids[i] = nativeGetTimeZoneID(i);
        }
        return ids;
    }

    public static String defaultID() {
        return nativeGetDefaultTimeZoneID();
    }

    public int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis) {
        if (month < 0 || month > 11 || day < 1 || day > monthLength(year, month) || millis < 0
                || millis >= MS_PER_DAY) {
            throw new IllegalArgumentException();
        }
        if (!useDaylight || era != 1) {
            return rawOffset;
        }
        // All three in local standard time, in milliseconds from the epoch's day.
        long t = dayNumber(year, month, day) * (long) MS_PER_DAY + millis;
        long start = ruleDay(year, startMonth, startMode, startDay, startDayOfWeek)
                * (long) MS_PER_DAY + startTime;
        long end = ruleDay(year, endMonth, endMode, endDay, endDayOfWeek) * (long) MS_PER_DAY
                + endTime - dstSavings;
        boolean daylight = start < end ? t >= start && t < end : t >= start || t < end;
        return daylight ? rawOffset + dstSavings : rawOffset;
    }

    public int getRawOffset() {
        return rawOffset;
    }

    public boolean useDaylightTime() {
        return useDaylight;
    }

    public String getID() {
        return id;
    }

    // The day of the rule in the year, counted from 1970-01-01.
    private static long ruleDay(int year, int month, int mode, int day, int dayOfWeek) {
        switch (mode) {
        case 1:
            return dayNumber(year, month, day);
        case 2:
            if (day > 0) {
                long first = dayNumber(year, month, 1);
                return first + (dayOfWeek - weekday(first) + 7) % 7 + (day - 1) * 7;
            } else {
                long last = dayNumber(year, month, monthLength(year, month));
                return last - (weekday(last) - dayOfWeek + 7) % 7 + (day + 1) * 7;
            }
        case 3: {
            long from = dayNumber(year, month, day);
            return from + (dayOfWeek - weekday(from) + 7) % 7;
        }
        default: {
            long from = dayNumber(year, month, day);
            return from - (weekday(from) - dayOfWeek + 7) % 7;
        }
        }
    }

    // 1 Sunday .. 7 Saturday; day 0 was a Thursday.
    private static int weekday(long dayNumber) {
        return (int) (((dayNumber + 4) % 7 + 7) % 7) + 1;
    }

    private static boolean isLeap(int year) {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }

    private static int monthLength(int year, int month) {
        if (month == 1) {
            return isLeap(year) ? 29 : 28;
        }
        return (month == 3 || month == 5 || month == 8 || month == 10) ? 30 : 31;
    }

    // Days from 1970-01-01 of a proleptic Gregorian date (month from 0).
    static long dayNumber(int year, int month, int day) {
        long y = month < 2 ? year - 1 : year;
        long m = month < 2 ? month + 13 : month + 1;
        long era = (y >= 0 ? y : y - 399) / 400;
        long yearOfEra = y - era * 400;
        long dayOfYear = (153 * (m - 3) + 2) / 5 + day - 1;
        long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    private static native int nativeGetTimeZoneIndex(String id);

    private native void nativeLoadRules(int index);

    private static native String nativeGetTimeZoneID(int index);

    private static native int nativeGetTimeZoneCount();

    private static native String nativeGetDefaultTimeZoneID();
}
