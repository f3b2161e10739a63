// The time-zone database of TimeZoneImpl: 318 zones in table order, each a 12-byte record of
// its ID's place in the name pool, its raw offset and its daylight rule, plus the rule of
// YearRuleTimeZone that changes by year. Constant data; any thread.
//
// Record: bytes 0-1 the ID's offset in the name pool; bytes 2-3 the raw offset in minutes
// (signed); bytes 4-7 start time (bits 0-11, signed), end time (bits 12-23, signed) and saving
// (bits 24-31) in minutes; bytes 8-11 start month (0-3), start day (4-9, signed), start day of
// week (10-13, signed), end month (14-17), end day (18-23, signed), end day of week (24-27,
// signed). The pool is {length byte, ASCII characters}... closed by a length of 0.
#pragma once

#include <cstdint>
#include <string_view>

constexpr std::int32_t kTimeZoneCount = 318;
constexpr std::int32_t kTimeZoneRecordBytes = 12;
extern const std::uint8_t kTimeZoneRecords[kTimeZoneCount * kTimeZoneRecordBytes];
extern const std::uint8_t kTimeZoneNamePool[];

// The fields of TimeZoneImpl, times and offsets in milliseconds. Modes: 1 a fixed day of the
// month, 2 the n-th weekday of the month (negative n counts from the end), 3 the first weekday
// on or after a day, 4 the last weekday on or before a day.
struct TimeZoneRules {
    std::int32_t rawOffset = 0;
    bool useDaylight = false;
    std::int32_t dstSavings = 0;
    std::int32_t startMonth = 0;
    std::int32_t startDay = 0;
    std::int32_t startDayOfWeek = 0;
    std::int32_t startMode = 0;
    std::int32_t startTime = 0;
    std::int32_t endMonth = 0;
    std::int32_t endDay = 0;
    std::int32_t endDayOfWeek = 0;
    std::int32_t endMode = 0;
    std::int32_t endTime = 0;
};

// The zone whose ID equals the text exactly, -1 when none.
std::int32_t TimeZoneIndex(std::u16string_view id);
// The zone's ID; empty outside 0..317.
std::string_view TimeZoneId(std::int32_t index);
// The zone's rules; only rawOffset for a zone without daylight saving (or outside 0..317).
TimeZoneRules TimeZoneRulesAt(std::int32_t index);
// The rules of YearRuleTimeZone for a year: +2:00 with an hour of saving from 02:00 on the
// last Friday on or before April 1st to 02:00 on the year's day of YearEndTable.
TimeZoneRules TimeZoneRulesForYear(std::int32_t year);
