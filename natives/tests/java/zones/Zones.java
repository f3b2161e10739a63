import java.util.TimeZone;

/**
 * Prints, for zones and years, each local standard time (at a quarter to the hour) where the
 * zone's offset changes, and the raw offset and daylight flag of zones whose rules have held
 * since; the same output on every VM whose zones agree. The zones keep today's standard offset:
 * the JDK reads a local standard time with a zone's current raw offset.
 */
public class Zones {
    private static final String[] STABLE = { "GMT", "UTC", "America/New_York", "Europe/London",
            "Australia/Sydney", "Pacific/Chatham", "Asia/Katmandu", "America/St_Johns" };

    // Zone and the years to walk.
    private static final Object[][] WALKS = {
            { "America/New_York", new int[] { 2008, 2009, 2010, 2011, 2012 } },
            { "Europe/London", new int[] { 2005, 2006, 2007, 2008, 2009, 2010, 2011, 2012 } },
            { "Asia/Jerusalem", new int[] { 2007, 2008, 2009, 2010, 2011, 2012 } },
            { "Australia/Sydney", new int[] { 2008 } },
            { "America/Sao_Paulo", new int[] { 2008 } },
            { "Africa/Cairo", new int[] { 2008 } },
            { "Pacific/Chatham", new int[] { 2008 } },
            { "Asia/Katmandu", new int[] { 2008 } },
            { "Atlantic/Azores", new int[] { 2008 } },
            { "America/St_Johns", new int[] { 2008 } },
            { "Australia/Lord_Howe", new int[] { 2008 } },
            { "Asia/Tehran", new int[] { 2008 } },
            { "Asia/Beirut", new int[] { 2008 } },
            { "Pacific/Auckland", new int[] { 2008 } },
            { "Pacific/Easter", new int[] { 2008 } },
            { "PST", new int[] { 2008 } },
            { "ECT", new int[] { 2008 } },
    };

    private static final int[] LENGTHS = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

    public static void main(String[] args) {
        for (int i = 0; i < STABLE.length; ++i) {
            TimeZone zone = TimeZone.getTimeZone(STABLE[i]);
            System.out.println(zone.getID() + " raw " + zone.getRawOffset() + " daylight "
                    + zone.useDaylightTime());
        }
        for (int i = 0; i < WALKS.length; ++i) {
            TimeZone zone = TimeZone.getTimeZone((String) WALKS[i][0]);
            int[] years = (int[]) WALKS[i][1];
            for (int y = 0; y < years.length; ++y) {
                walk(zone, years[y]);
            }
        }
        System.out.println("unknown " + TimeZone.getTimeZone("Mars/Olympus").getID());
    }

    private static void walk(TimeZone zone, int year) {
        int previous = offset(zone, year, 0, 1, 0);
        System.out.println(zone.getID() + " " + year + " starts at " + previous);
        for (int month = 0; month < 12; ++month) {
            int length = LENGTHS[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
            for (int day = 1; day <= length; ++day) {
                int first = offset(zone, year, month, day, 0);
                int last = offset(zone, year, month, day, 23);
                if (first == previous && last == first) {
                    continue;
                }
                for (int hour = 0; hour < 24; ++hour) {
                    int now = offset(zone, year, month, day, hour);
                    if (now != previous) {
                        System.out.println("  " + (month + 1) + "/" + day + " " + hour + ":45 "
                                + now);
                        previous = now;
                    }
                }
            }
        }
    }

    private static int offset(TimeZone zone, int year, int month, int day, int hour) {
        return zone.getOffset(1, year, month, day, weekday(year, month, day),
                (hour * 60 + 45) * 60 * 1000);
    }

    // 1 Sunday .. 7 Saturday (Zeller's congruence).
    private static int weekday(int year, int month, int day) {
        int m = month + 1;
        int y = year;
        if (m < 3) {
            m += 12;
            y -= 1;
        }
        int h = (day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;
        return (h + 6) % 7 + 1;
    }
}
