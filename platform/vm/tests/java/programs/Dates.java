import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

// Lenient calendar fields in a zone with daylight saving, wall times in the spring gap and the
// fall's repeated hour, custom zone IDs, and dates printed in the default zone (GMT).
public class Dates {
    static final TimeZone NEW_YORK = TimeZone.getTimeZone("America/New_York");

    static Calendar at(int year, int month, int day, int hour, int minute) {
        Calendar calendar = Calendar.getInstance(NEW_YORK);
        calendar.setTime(new Date(0));
        calendar.set(Calendar.YEAR, year);
        calendar.set(Calendar.MONTH, month);
        calendar.set(Calendar.DATE, day);
        calendar.set(Calendar.HOUR_OF_DAY, hour);
        calendar.set(Calendar.MINUTE, minute);
        return calendar;
    }

    static void print(String what, Calendar calendar) {
        long time = calendar.getTime().getTime();
        System.out.println(what + ": " + time + " " + calendar.get(Calendar.YEAR) + "-"
            + (calendar.get(Calendar.MONTH) + 1) + "-" + calendar.get(Calendar.DATE) + " "
            + calendar.get(Calendar.HOUR_OF_DAY) + ":" + calendar.get(Calendar.MINUTE) + " day "
            + calendar.get(Calendar.DAY_OF_WEEK) + " offset " + NEW_YORK.getOffset(1,
            calendar.get(Calendar.YEAR), calendar.get(Calendar.MONTH),
            calendar.get(Calendar.DATE), calendar.get(Calendar.DAY_OF_WEEK), 0));
    }

    public static void main(String[] args) {
        Calendar c = at(2024, Calendar.MARCH, 15, 12, 0);
        c.set(Calendar.DATE, 0);
        print("date 0", c);
        c = at(2024, Calendar.JANUARY, 31, 12, 0);
        c.set(Calendar.MONTH, Calendar.FEBRUARY);
        print("January 31 to February", c);
        print("February 29 2100", at(2100, Calendar.FEBRUARY, 29, 8, 0));
        print("hour 27", at(2024, Calendar.NOVEMBER, 2, 27, 0));
        print("hour -1", at(2024, Calendar.MARCH, 10, -1, 0));
        print("month 13", at(2023, 13, 1, 9, 0));
        print("spring gap", at(2024, Calendar.MARCH, 10, 2, 30));
        print("before the gap", at(2024, Calendar.MARCH, 10, 1, 59));
        print("after the gap", at(2024, Calendar.MARCH, 10, 3, 0));
        print("repeated hour", at(2024, Calendar.NOVEMBER, 3, 1, 30));
        print("before it", at(2024, Calendar.NOVEMBER, 3, 0, 30));
        print("after it", at(2024, Calendar.NOVEMBER, 3, 2, 0));
        c = at(2024, Calendar.MARCH, 10, 0, 0);
        c.set(Calendar.HOUR_OF_DAY, 2);
        System.out.println("hour of day after set(2): " + c.get(Calendar.HOUR_OF_DAY));
        String[] ids = { "GMT-0800", "GMT+9", "GMT+5:30", "GMT-00:00", "GMT+1430", "Nowhere/Zone",
            "America/New_York", "GMT" };
        for (int i = 0; i < ids.length; i++) {
            TimeZone zone = TimeZone.getTimeZone(ids[i]);
            System.out.println(ids[i] + " -> " + zone.getID() + " " + zone.getRawOffset());
        }
        System.out.println(new Date(0));
        System.out.println(new Date(1730615400000L));
        System.out.println(Calendar.getInstance().getTimeZone().getID());
    }
}
