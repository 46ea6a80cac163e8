#pragma once
// Dates written the ISO 8601 way, as Atom feeds, Dublin Core dates and many
// RSS generators write them: "2024-03-05", "2024-03-05T10:20",
// "2024-03-05T10:20:30.123+03:00", "2024-03-05 10:20:30Z".

#include "core/DateTime.h"

#include <string_view>

// The local moment of the text, or 0 when it is not such a date. A time
// without a zone is taken as local time; a date alone is local midnight.
// Surrounding white space is allowed. Never throws.
TDateTime ParseIsoDate(std::string_view text);
