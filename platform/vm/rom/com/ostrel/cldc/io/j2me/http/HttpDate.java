package com.ostrel.cldc.io.j2me.http;

import com.ostrel.cldc.io.j2me.ValidityDate;

/** Dates of HTTP headers ("Sun, 06 Nov 1994 08:49:37 GMT"). */
final class HttpDate {
    private static final String MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";

    private HttpDate() {
    }

    /** Milliseconds since 1970, or -1 for a text that is no such date. */
    static long parse(String text) {
        int comma = text.indexOf(',');
        String rest = text.substring(comma + 1).trim();
        // dd Mon yyyy hh:mm:ss GMT
        if (rest.length() < 20) {
            return -1;
        }
        int at = MONTHS.indexOf(rest.substring(3, 6));
        int month = at / 3 + 1;
        if (at < 0 || rest.charAt(14) != ':' || rest.charAt(17) != ':') {
            return -1;
        }
        String stamp = rest.substring(7, 11) + (month < 10 ? "0" : "") + month
            + rest.substring(0, 2) + rest.substring(12, 14) + rest.substring(15, 17)
            + rest.substring(18, 20) + "Z";
        long time = ValidityDate.parse(stamp);
        return time == 0 && !stamp.startsWith("19700101000000") ? -1 : time;
    }
}
