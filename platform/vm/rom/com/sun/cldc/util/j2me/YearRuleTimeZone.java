package com.sun.cldc.util.j2me;

/**
 * A zone whose daylight days change every year: the rules of the asked year are loaded before
 * each offset is worked out.
 */
public class YearRuleTimeZone extends TimeZoneImpl {
    private int loadedYear = Integer.MIN_VALUE;

    YearRuleTimeZone(String id) {
        super(id);
    }

    public synchronized int getOffset(int era, int year, int month, int day, int dayOfWeek,
            int millis) {
        if (year != loadedYear) {
            nativeLoadRulesForYear(year);
            loadedYear = year;
        }
        return super.getOffset(era, year, month, day, dayOfWeek, millis);
    }

    private native void nativeLoadRulesForYear(int year);
}
