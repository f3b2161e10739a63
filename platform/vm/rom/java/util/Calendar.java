package java.util;

/**
 * Calendar fields of a point in time. getInstance gives the proleptic Gregorian calendar of
 * Gregorian.java; set() marks the fields as the source of truth until the next get.
 */
public abstract class Calendar {
    public static final int YEAR = 1;
    public static final int MONTH = 2;
    public static final int DATE = 5;
    public static final int DAY_OF_MONTH = 5;
    public static final int DAY_OF_WEEK = 7;
    public static final int AM_PM = 9;
    public static final int HOUR = 10;
    public static final int HOUR_OF_DAY = 11;
    public static final int MINUTE = 12;
    public static final int SECOND = 13;
    public static final int MILLISECOND = 14;

    public static final int SUNDAY = 1;
    public static final int MONDAY = 2;
    public static final int TUESDAY = 3;
    public static final int WEDNESDAY = 4;
    public static final int THURSDAY = 5;
    public static final int FRIDAY = 6;
    public static final int SATURDAY = 7;

    public static final int JANUARY = 0;
    public static final int FEBRUARY = 1;
    public static final int MARCH = 2;
    public static final int APRIL = 3;
    public static final int MAY = 4;
    public static final int JUNE = 5;
    public static final int JULY = 6;
    public static final int AUGUST = 7;
    public static final int SEPTEMBER = 8;
    public static final int OCTOBER = 9;
    public static final int NOVEMBER = 10;
    public static final int DECEMBER = 11;

    public static final int AM = 0;
    public static final int PM = 1;

    private static final int FIELD_COUNT = 15;

    protected int[] fields = new int[FIELD_COUNT];
    protected boolean[] isSet = new boolean[FIELD_COUNT];
    protected long time;

    private boolean fieldsChanged;
    private TimeZone zone;

    protected Calendar() {
        zone = TimeZone.getDefault();
        setTimeInMillis(System.currentTimeMillis());
    }

    public static synchronized Calendar getInstance() {
        return new Gregorian();
    }

    public static synchronized Calendar getInstance(TimeZone zone) {
        Calendar calendar = new Gregorian();
        calendar.setTimeZone(zone);
        return calendar;
    }

    public final Date getTime() {
        return new Date(getTimeInMillis());
    }

    public final void setTime(Date date) {
        setTimeInMillis(date.getTime());
    }

    protected long getTimeInMillis() {
        if (fieldsChanged) {
            computeTime();
            fieldsChanged = false;
            computeFields();
        }
        return time;
    }

    protected void setTimeInMillis(long millis) {
        time = millis;
        fieldsChanged = false;
        computeFields();
    }

    public final int get(int field) {
        getTimeInMillis();
        return fields[field];
    }

    public final void set(int field, int value) {
        fields[field] = value;
        isSet[field] = true;
        // Keep the three hour fields consistent, so computeTime needs only HOUR_OF_DAY.
        if (field == HOUR) {
            fields[HOUR_OF_DAY] = fields[AM_PM] * 12 + value;
        } else if (field == AM_PM) {
            fields[HOUR_OF_DAY] = value * 12 + fields[HOUR];
        } else if (field == HOUR_OF_DAY) {
            fields[AM_PM] = value >= 12 ? PM : AM;
            fields[HOUR] = value % 12;
        }
        fieldsChanged = true;
    }

    public boolean equals(Object obj) {
        return obj instanceof Calendar && ((Calendar) obj).getTimeInMillis() == getTimeInMillis();
    }

    public boolean before(Object when) {
        return when instanceof Calendar && getTimeInMillis() < ((Calendar) when).getTimeInMillis();
    }

    public boolean after(Object when) {
        return when instanceof Calendar && getTimeInMillis() > ((Calendar) when).getTimeInMillis();
    }

    public void setTimeZone(TimeZone value) {
        long millis = getTimeInMillis();
        zone = value;
        setTimeInMillis(millis);
    }

    public TimeZone getTimeZone() {
        return zone;
    }

    protected abstract void computeFields();

    protected abstract void computeTime();
}
