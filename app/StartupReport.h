#pragma once
// The start-up benchmark's probe: with OSTREL_STARTUP_REPORT set, the moment
// the tray icon is up and the event loop runs is written to stderr, with the
// processor time the start has used so far (all threads, from exec on).

// Main thread, from the event loop's first turn.
void ReportTrayShown();
