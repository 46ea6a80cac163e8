#pragma once
// Dates of Internet messages (the "Date" field, the date that ends a
// "Received" field) to and from local date-time values. Both directions use
// the machine's time-zone offset in effect now, also for dates of another
// season, so that a date written and read on this machine comes back equal.

#include "core/DateTime.h"

#include <string>
#include <string_view>

// The local moment of an 8-bit date text such as
// "Tue, 15 Jan 2008 10:30:00 +0300 (MSK)", or 0 when the text holds no date
// of the form "day month year time zone". Never throws.
TDateTime ParseMessageDate(std::string_view text);

// A local date-time as a "Date" field value: "Tue, 15 Jan 2008 10:30:00 +0300".
std::string FormatMessageDate(TDateTime value);
