#pragma once
// The date text of a stored record: the date-time in the user's locale, as
// short date, a space and long time, or the date alone at exactly midnight.

#include "core/DateTime.h"

#include <string>

// Uses the LC_TIME of the environment (LC_ALL, LC_TIME, LANG) as it is when
// called; "C" when none names an installed locale.
std::u16string DateTimeToText(TDateTime value);
