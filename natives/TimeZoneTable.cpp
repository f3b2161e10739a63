// Lookups over the generated zone table (TimeZoneData.cpp) and the year rule's end table.
#include "natives/TimeZoneTable.h"

#include <climits>

namespace {

constexpr std::int32_t kMsPerMinute = 60000;

// Reads four bytes, lowest first: 01 02 00 00 gives 0x0201, or 513. The top byte is made unsigned
// before its shift, so a set high bit stays out of an int's sign.
std::uint32_t Word(const std::uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Bits [shift, shift + width) of a word, sign-extended.
std::int32_t Signed(std::uint32_t word, int shift, int width)
{
    // Flipping the sign bit and then subtracting it extends the sign. With width 6, a field of 63
    // becomes 63 ^ 32 = 31, and 31 - 32 = -1; a field of 5 becomes 37 - 32 = 5. The width must
    // stay below 32 for the shift to be defined.
    const std::uint32_t field = (word >> shift) & ((1u << width) - 1);
    const std::uint32_t sign = 1u << (width - 1);
    return static_cast<std::int32_t>(field ^ sign) - static_cast<std::int32_t>(sign);
}

std::int32_t Unsigned(std::uint32_t word, int shift, int width)
{
    return static_cast<std::int32_t>((word >> shift) & ((1u << width) - 1));
}

// (day, day of week) as the table and SimpleTimeZone's constructor give them, into the Java
// fields: day of week 0 is a fixed day; a positive one the n-th weekday; a negative one the
// weekday on or after a positive day, or on or before a negative one.
void DecodeDay(std::int32_t day, std::int32_t dayOfWeek, std::int32_t& outDay,
    std::int32_t& outDayOfWeek, std::int32_t& outMode)
{
    // Examples: (-1, 1) is kept as it is with mode 2, the last such weekday of the month; (8, -1)
    // becomes day 8, weekday 1, mode 3; (-25, -1) becomes day 25, weekday 1, mode 4.
    outDay = day;
    outDayOfWeek = dayOfWeek;
    if (dayOfWeek == 0) {
        outMode = 1;
    } else if (dayOfWeek > 0) {
        outMode = 2;
    } else {
        outDayOfWeek = -dayOfWeek;
        if (day > 0) {
            outMode = 3;
        } else {
            outDay = -day;
            outMode = 4;
        }
    }
}

// Both years are inclusive. The row { 2008, 2008, 9, 5 } ends the saving on 5 October 2008.
struct YearEnd {
    std::int32_t firstYear;
    std::int32_t lastYear;
    std::int32_t month; // from 0
    std::int32_t day;
};

// The day daylight saving ends, by year.
constexpr YearEnd kYearEndTable[31] = {
    { INT_MIN, 2007, 8, 16 },
    { 2008, 2008, 9, 5 },
    { 2009, 2009, 8, 27 },
    { 2010, 2010, 8, 12 },
    { 2011, 2011, 9, 2 },
    { 2012, 2012, 8, 23 },
    { 2013, 2013, 8, 8 },
    { 2014, 2014, 8, 28 },
    { 2015, 2015, 8, 20 },
    { 2016, 2016, 9, 9 },
    { 2017, 2017, 8, 24 },
    { 2018, 2018, 8, 16 },
    { 2019, 2019, 9, 6 },
    { 2020, 2020, 8, 27 },
    { 2021, 2021, 8, 12 },
    { 2022, 2022, 9, 2 },
    { 2023, 2023, 8, 24 },
    { 2024, 2024, 9, 6 },
    { 2025, 2025, 8, 28 },
    { 2026, 2026, 8, 20 },
    { 2027, 2027, 9, 10 },
    { 2028, 2028, 8, 24 },
    { 2029, 2029, 8, 16 },
    { 2030, 2030, 9, 6 },
    { 2031, 2031, 8, 21 },
    { 2032, 2032, 8, 12 },
    { 2033, 2033, 9, 2 },
    { 2034, 2034, 8, 17 },
    { 2035, 2035, 9, 7 },
    { 2036, 2036, 8, 28 },
    { 2037, INT_MAX, 8, 13 },
};

} // namespace

std::int32_t TimeZoneIndex(std::u16string_view id)
{
    for (std::int32_t index = 0; index < kTimeZoneCount; ++index) {
        const std::string_view name = TimeZoneId(index);
        // Comparing lengths first keeps id[i] in range below. The match is case-sensitive, and the
        // first equal name wins.
        if (name.size() != id.size())
            continue;
        bool equal = true;
        for (std::size_t i = 0; equal && i < name.size(); ++i)
            equal = id[i] == static_cast<unsigned char>(name[i]);
        if (equal)
            return index;
    }
    return -1;
}

std::string_view TimeZoneId(std::int32_t index)
{
    if (index < 0 || index >= kTimeZoneCount)
        return {};
    const std::uint8_t* record = kTimeZoneRecords + index * kTimeZoneRecordBytes;
    // The entry's first byte is the length and the characters follow it. The view points into the
    // constant pool, so it stays valid, but it has no terminating zero to rely on.
    const std::uint8_t* entry = kTimeZoneNamePool + (record[0] | record[1] << 8);
    return { reinterpret_cast<const char*>(entry + 1), entry[0] };
}

TimeZoneRules TimeZoneRulesAt(std::int32_t index)
{
    TimeZoneRules rules;
    if (index < 0 || index >= kTimeZoneCount)
        return rules;
    const std::uint8_t* record = kTimeZoneRecords + index * kTimeZoneRecordBytes;
    // The cast to 16 bits has to come before the multiplication to keep the sign: bytes C4 FF are
    // 0xFFC4, or -60 minutes, which gives -3600000.
    rules.rawOffset = static_cast<std::int16_t>(record[2] | record[3] << 8) * kMsPerMinute;
    const std::uint32_t times = Word(record + 4);
    const std::uint32_t days = Word(record + 8);
    const std::int32_t startDay = Signed(days, 4, 6);
    const std::int32_t endDay = Signed(days, 18, 6);
    // A start or end day of 0 marks a zone without daylight saving; the defaults stand for all but
    // rawOffset.
    if (startDay == 0 || endDay == 0)
        return rules;
    rules.useDaylight = true;
    rules.dstSavings = Unsigned(times, 24, 8) * kMsPerMinute;
    // Twelve signed bits hold -2048 to 2047 minutes, so a time may lie before midnight or past 24
    // hours.
    rules.startTime = Signed(times, 0, 12) * kMsPerMinute;
    rules.endTime = Signed(times, 12, 12) * kMsPerMinute;
    rules.startMonth = Unsigned(days, 0, 4);
    rules.endMonth = Unsigned(days, 14, 4);
    DecodeDay(startDay, Signed(days, 10, 4), rules.startDay, rules.startDayOfWeek, rules.startMode);
    DecodeDay(endDay, Signed(days, 24, 4), rules.endDay, rules.endDayOfWeek, rules.endMode);
    return rules;
}

TimeZoneRules TimeZoneRulesForYear(std::int32_t year)
{
    // s is the last Friday on or before April 1st, counted as a day of March.
    const std::int64_t y = year;
    // The sum counts weekday shifts through leap years, and the second % 7 keeps d in 0..6 for
    // negative years. It is done in 64 bits because it would overflow 32 for very large years.
    const std::int32_t d
        = static_cast<std::int32_t>(((y + y / 4 - y / 100 + y / 400 + 35) % 7 + 7) % 7);
    // s lies in 26..32. For 2012, d is 1 and s is 30, so 30 March. For 2011, d is 6 and s is 32,
    // which becomes 1 April below.
    const std::int32_t s = 26 + ((12 - d) % 7);
    TimeZoneRules rules;
    rules.rawOffset = 2 * 60 * kMsPerMinute;
    rules.useDaylight = true;
    rules.dstSavings = 60 * kMsPerMinute;
    rules.startMonth = s > 31 ? 3 : 2;
    rules.startDay = s > 31 ? s - 31 : s;
    rules.startMode = 1;
    rules.startTime = 2 * 60 * kMsPerMinute;
    // The first row starts at INT_MIN, the last ends at INT_MAX and there is no gap between, so a
    // row is found for any year.
    for (const YearEnd& row : kYearEndTable) {
        if (year >= row.firstYear && year <= row.lastYear) {
            rules.endMonth = row.month;
            rules.endDay = row.day;
            break;
        }
    }
    rules.endMode = 1;
    rules.endTime = 2 * 60 * kMsPerMinute;
    return rules;
}
