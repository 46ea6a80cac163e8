#pragma once
// IMAP server responses: reading one whole response off a line stream (its
// literals included) and taking it apart. A response is kept in its wire
// form, each line followed by CR LF and each literal's bytes after the line
// that announces it, so the parser sees exactly what the server sent.
//
// The parser never throws on bad input: a response it can't take apart is
// nullopt, an untagged reply whose data can't be read has valuesOk false.

#include "net/LineStream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TImapReadLimits {
    std::size_t maxLiteral = 512 * 1024 * 1024;
    std::size_t maxResponseBytes = 768 * 1024 * 1024;
    std::size_t maxLiterals = 1000;
};

// Reads one response: a line and, while it ends with a literal's length
// "{n}", the n bytes and the line that follows them. Throws ENetError
// (TooLong past a limit, BadReply for a length that is no number).
std::string ReadImapResponse(ILineStream& stream, const TImapReadLimits& limits);

struct TImapValue {
    enum Kind { Atom, String, Nil, List };
    Kind kind = Atom;
    std::string text;              // Atom, String (quoted strings unescaped, literals as sent)
    std::vector<TImapValue> items; // List
};

struct TImapResponse {
    enum Kind { Untagged, Tagged, Continuation };
    Kind kind = Untagged;
    std::string tag; // the command's tag (Tagged only)
    // Status replies (tagged, or untagged OK/NO/BAD/PREAUTH/BYE): the word in
    // capitals, the response code between brackets and the text after it.
    std::string status;
    std::string code;
    std::string text;
    // Untagged data: "* 12 EXISTS" has the number 12 and the name "EXISTS";
    // "* LIST (...) ..." has no number. The name is in capitals.
    std::optional<std::uint32_t> number;
    std::string name;
    bool valuesOk = true;
    std::vector<TImapValue> values; // what follows the name
};

std::optional<TImapResponse> ParseImapResponse(std::string_view raw);

// The values of a text, as in an untagged reply after its name; nullopt when
// it is not a sequence of atoms, strings, NIL and lists.
std::optional<std::vector<TImapValue>> ParseImapValues(std::string_view text);

// A message's data in a FETCH reply.
struct TImapFetch {
    std::uint32_t number = 0; // message sequence number
    std::optional<std::uint32_t> uid;
    std::optional<std::int64_t> size;  // RFC822.SIZE
    std::optional<std::string> header; // RFC822.HEADER or BODY[HEADER]
    std::optional<std::string> body;   // BODY[] or RFC822
};
// nullopt when the response is not a well-formed FETCH reply.
std::optional<TImapFetch> ImapFetchOf(const TImapResponse& response);

// One mailbox of a LIST reply, its name as the server sent it (modified UTF-7).
struct TImapListEntry {
    std::string name;
    std::optional<char> delimiter; // none for NIL (a flat name space)
    std::vector<std::string> flags;
    bool selectable = true; // false with \Noselect or \NonExistent
};
std::optional<TImapListEntry> ImapListEntryOf(const TImapResponse& response);

// The words of a capability list ("IMAP4rev1 STARTTLS ..."), in capitals.
std::vector<std::string> ImapCapabilityWords(std::string_view text);

// True when a and b are equal, ASCII letters compared without case.
bool ImapEqualNoCase(std::string_view a, std::string_view b);

// A string as an IMAP quoted string ("..." with \" and \\ escaped).
std::string ImapQuoted(std::string_view text);
