import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.util.SimpleTimeZone;
import java.util.TimeZone;

/**
 * Reads zone rows "tableId jdkId rawOffset useDaylight dstSavings startMonth startDay
 * startDayOfWeek startMode startTime endMonth endDay endDayOfWeek endMode endTime" (times in
 * milliseconds, modes 1 fixed day, 2 n-th weekday, 3 weekday on or after, 4 weekday on or
 * before) and prints, for each row whose offsets differ from the JDK's zone of jdkId somewhere
 * in the year given as the first argument (every 15 minutes), "tableId first-differing-UTC-ms".
 * Ends with "checked N".
 */
public class ZoneOracle {
    public static void main(String[] args) throws Exception {
        int year = Integer.parseInt(args[0]);
        long from = java.time.LocalDate.of(year, 1, 1).atStartOfDay(java.time.ZoneOffset.UTC)
                .toInstant().toEpochMilli();
        long to = java.time.LocalDate.of(year + 1, 1, 1).atStartOfDay(java.time.ZoneOffset.UTC)
                .toInstant().toEpochMilli();
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, "US-ASCII"));
        int checked = 0;
        for (String line; (line = in.readLine()) != null;) {
            String[] f = line.trim().split(" +");
            if (f.length != 15) {
                continue;
            }
            int[] v = new int[13];
            for (int i = 0; i < 13; ++i) {
                v[i] = Integer.parseInt(f[i + 2]);
            }
            TimeZone ours = make(f[0], v);
            TimeZone jdk = TimeZone.getTimeZone(f[1]);
            for (long t = from; t < to; t += 15 * 60 * 1000L) {
                if (ours.getOffset(t) != jdk.getOffset(t)) {
                    System.out.println(f[0] + " " + t);
                    break;
                }
            }
            ++checked;
        }
        System.out.println("checked " + checked);
    }

    private static TimeZone make(String id, int[] v) {
        int raw = v[0];
        if (v[1] == 0) {
            return new SimpleTimeZone(raw, id);
        }
        int save = v[2];
        int[] start = encode(v[4], v[5], v[6]);
        int[] end = encode(v[9], v[10], v[11]);
        // Wall times outside one day (a transition at 22:00 the day before) go as UTC times.
        int startTime = v[7], endTime = v[12];
        int startMode = SimpleTimeZone.WALL_TIME, endMode = SimpleTimeZone.WALL_TIME;
        if (startTime < 0 || startTime > 86400000) {
            startTime -= raw;
            startMode = SimpleTimeZone.UTC_TIME;
        }
        if (endTime < 0 || endTime > 86400000) {
            endTime -= raw + save;
            endMode = SimpleTimeZone.UTC_TIME;
        }
        return new SimpleTimeZone(raw, id, v[3], start[0], start[1], startTime, startMode,
                v[8], end[0], end[1], endTime, endMode, save);
    }

    // The Java fields' (day, day of week, mode) as SimpleTimeZone's constructor takes them.
    private static int[] encode(int day, int dayOfWeek, int mode) {
        switch (mode) {
        case 1:
            return new int[] { day, 0 };
        case 2:
            return new int[] { day, dayOfWeek };
        case 3:
            return new int[] { day, -dayOfWeek };
        default:
            return new int[] { -day, -dayOfWeek };
        }
    }
}
