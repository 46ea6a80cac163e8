#pragma once
// The feeds a web page names in its head: <link rel="alternate"> elements of
// the RSS, Atom and JSON Feed types, their addresses resolved against the
// page's own (or its <base href>). The page comes from anyone: it is read by
// libxml2's HTML parser in recovery mode, without the network, only its first
// kMaxFeedPageBytes, and at most kMaxFeedLinks links are kept.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Only this much of a page is read; the head, where the links belong, comes
// long before.
inline constexpr std::size_t kMaxFeedPageBytes = 2 * 1024 * 1024;
// Links past this many are dropped.
inline constexpr std::size_t kMaxFeedLinks = 32;

struct TFeedLink {
    // Absolute http or https address.
    std::string Url;
    // The link's title attribute, UTF-8; empty when it has none.
    std::string Title;
    // The type as written, in lower case, without parameters.
    std::string Type;

    bool operator==(const TFeedLink&) const = default;
};

// Any thread. The feed links of `page` in document order, each address once;
// relative addresses resolved against `pageUrl` (the address the page came
// from, after redirections). Links whose address is not http or https after
// resolving are left out. Never throws for any input.
std::vector<TFeedLink> FindFeedLinks(std::string_view page, const std::string& pageUrl);

// Any thread. `reference` resolved against the absolute address `base` as a
// browser would (RFC 3986); empty when either can't be read or the result is
// not an http or https address.
std::string ResolveHttpUrl(const std::string& base, const std::string& reference);
