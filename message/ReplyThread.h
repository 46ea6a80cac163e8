#pragma once
// What a reply needs of the answered message to thread under it in the
// recipient's mail program: its Message-ID and the ids of its ancestors
// (RFC 5322 3.6.4). Any thread.

#include <string>
#include <vector>

struct TReplyThread {
    // "<id>" of the answered message; empty when it has no usable one, and
    // then the reply carries no thread fields at all.
    std::string InReplyTo;
    // "<id>" each: the answered message's References (or its In-Reply-To
    // when that names one message and there are no References), then its own
    // id. At most MaxReferences, keeping the first (the thread's start) and
    // the nearest ones.
    std::vector<std::string> References;

    bool operator==(const TReplyThread&) const = default;
};

constexpr size_t MaxReferences = 20;

// From the header lines of the answered message (8-bit, as received; a
// folded field continues on lines beginning with a space or a tab; the
// header ends at the first empty line). Ids are taken apart by GMime; an id
// that is empty, longer than 900 bytes or holds anything but printable
// ASCII other than "<" and ">" is passed over, so what the reply writes is
// always one well-formed id per line. Never throws; linear in the size of
// the lines.
TReplyThread ReplyThreadOf(const std::vector<std::string>& headerLines);

// The same from a stored message file; no thread fields when it is missing
// or can't be read.
TReplyThread ReplyThreadOfFile(const std::u16string& path);
