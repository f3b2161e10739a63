package java.util;

/** The proleptic Gregorian calendar behind Calendar.getInstance. */
class Gregorian extends Calendar {
    private static final long MILLIS_PER_DAY = 24L * 60 * 60 * 1000;

    // Days from 1970-01-01 to year-month-day (month 1..12); valid for any year.
    static long daysFromCivil(long year, int month, int day) {
        year -= month <= 2 ? 1 : 0;
        long era = (year >= 0 ? year : year - 399) / 400;
        long yearOfEra = year - era * 400;
        int shiftedMonth = month > 2 ? month - 3 : month + 9;
        long dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
        long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    private static long floorDiv(long a, long b) {
        long q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }

    protected void computeFields() {
        TimeZone zone = getTimeZone();
        int offset = zone.getRawOffset();
        fill(time + offset);
        if (zone.useDaylightTime()) {
            int total = offsetAtStandard(zone, time + offset);
            if (total != offset) {
                fill(time + total);
            }
        }
        for (int i = 0; i < isSet.length; i++) {
            isSet[i] = true;
        }
    }

    private static long floorMod(long a, long b) {
        return a - floorDiv(a, b) * b;
    }

    private void fill(long local) {
        long days = floorDiv(local, MILLIS_PER_DAY);
        int millisOfDay = (int) (local - days * MILLIS_PER_DAY);
        int[] date = civil(days);
        fields[YEAR] = date[0];
        fields[MONTH] = date[1] - 1;
        fields[DATE] = date[2];
        fields[DAY_OF_WEEK] = (int) floorMod(days + 4, 7) + 1; // 1970-01-01 was a Thursday
        int hour = millisOfDay / 3600000;
        fields[HOUR_OF_DAY] = hour;
        fields[AM_PM] = hour >= 12 ? PM : AM;
        fields[HOUR] = hour % 12;
        fields[MINUTE] = millisOfDay / 60000 % 60;
        fields[SECOND] = millisOfDay / 1000 % 60;
        fields[MILLISECOND] = millisOfDay % 1000;
    }

    protected void computeTime() {
        // Every field carries into the day number first (January 31 moved to February, DATE 0,
        // HOUR_OF_DAY 27), so that the zone is asked about a real date.
        long month = fields[MONTH];
        long year = fields[YEAR] + floorDiv(month, 12);
        int monthOfYear = (int) floorMod(month, 12) + 1;
        long days = daysFromCivil(year, monthOfYear, 1) + fields[DATE] - 1;
        long local = days * MILLIS_PER_DAY + fields[HOUR_OF_DAY] * 3600000L
            + fields[MINUTE] * 60000L + fields[SECOND] * 1000L + fields[MILLISECOND];
        TimeZone zone = getTimeZone();
        int raw = zone.getRawOffset();
        int offset = raw;
        if (zone.useDaylightTime()) {
            // Daylight time only when the wall time reads as daylight time at both its
            // standard and its daylight reading; a wall time in the spring gap or in the fall's
            // repeated hour takes the standard offset
            int first = offsetAtStandard(zone, local);
            if (first != raw && offsetAtStandard(zone, local - (first - raw)) == first) {
                offset = first;
            }
        }
        time = local - offset;
    }

    // The zone's offset at the instant whose local standard time is `local`.
    private static int offsetAtStandard(TimeZone zone, long local) {
        long days = floorDiv(local, MILLIS_PER_DAY);
        int millis = (int) (local - days * MILLIS_PER_DAY);
        int[] date = civil(days);
        return zone.getOffset(1, date[0], date[1] - 1, date[2], (int) floorMod(days + 4, 7) + 1,
            millis);
    }

    // Year, month (1..12) and day of a day number from 1970-01-01.
    private static int[] civil(long days) {
        long z = days + 719468;
        long era = (z >= 0 ? z : z - 146096) / 146097;
        long dayOfEra = z - era * 146097;
        long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        int shiftedMonth = (int) ((5 * dayOfYear + 2) / 153);
        int day = (int) (dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
        int month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
        long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        return new int[] { (int) year, month, day };
    }
}
