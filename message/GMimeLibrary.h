#pragma once
// GMime keeps process-wide tables (charsets, header formatters); they are set
// up once, from whichever thread first needs them.

void EnsureGMime();
