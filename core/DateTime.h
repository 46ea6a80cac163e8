#pragma once
// Date-time values: days since 30 December 1899 with the time of day as the
// fraction, in local time; 0 means "no date". Every part of the program uses
// these conversions so that stored and shown dates agree.

#include <cstdint>
#include <ctime>
#include <string_view>

using TDateTime = double;

// Days between 30 December 1899 and 1 January 1970.
constexpr double UnixDateDelta = 25569.0;
constexpr double SecsPerDay = 86400.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False (and out unchanged) for an impossible date or time.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// Day of week of the value, 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// English three-letter names as Internet dates write them: "Sun" ... "Sat"
// for 1 ... 7 (DayOfWeek numbering), "Jan" ... "Dec" for 1 ... 12; empty for
// any other number.
std::string_view ShortDayName(int dayOfWeek);
std::string_view ShortMonthName(int month);
// 1 ... 12 for a three-letter month name in any case, 0 otherwise.
int MonthFromShortName(std::string_view name);

// Seconds since the Unix epoch, read as a date-time in the same zone.
TDateTime UnixToDateTime(std::int64_t seconds);
std::int64_t DateTimeToUnix(TDateTime value);

// Local time now.
TDateTime Now();
// Minutes to add to UTC to get local time, as in effect at the moment t
// (tm_gmtoff). With no argument: now.
int LocalOffsetMinutes(std::time_t t);
int LocalOffsetMinutes();
