#pragma once
// Time limits and trust settings of one connection.

#include <chrono>
#include <cstddef>
#include <string>

struct TConnectionSettings {
    std::chrono::milliseconds connectTimeout{30000};
    // The longest wait for the next bytes of a reply; a server that keeps
    // sending is not cut off, one that goes quiet this long is.
    std::chrono::milliseconds replyTimeout{60000};
    // The longest one connection may last from its connect on: one account's
    // check, fetch, delete or send. A server that trickles its answer just
    // inside the reply limit holds the worker no longer than this.
    std::chrono::milliseconds checkDeadline{300000};
    // Extra trusted CA certificates (PEM) beside the system store; empty for none.
    std::string caFile;
    // The longest line a server may send, CR LF excluded.
    std::size_t maxLineLength = 1024 * 1024;
};

// Builds the settings from the values of settings.ini ("Main"/"ConnectTimeout",
// "Main"/"ReplyTimeout", "Main"/"CheckDeadline", seconds; "Main"/"CAFile"). A
// value of 0 or below, or one beyond a day, falls back to the default.
TConnectionSettings MakeConnectionSettings(int connectTimeoutSeconds, int replyTimeoutSeconds,
                                           const std::string& caFile = {},
                                           int checkDeadlineSeconds = 0);
