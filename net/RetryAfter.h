#pragma once
// The moment a server's Retry-After header asks a client to wait for.

#include <cstdint>
#include <optional>
#include <string_view>

// The longest wait a server may ask for: one day.
inline constexpr int64_t kMaxRetryAfterSeconds = 24 * 60 * 60;

// Seconds since the epoch until which to wait: `now` + the delay in seconds,
// or the HTTP date given (any of the three forms HTTP allows), never past
// `now` + one day. Nothing for an empty value or one that is neither form;
// a date already past gives `now`.
std::optional<int64_t> RetryAfterUntil(std::string_view value, int64_t now);
