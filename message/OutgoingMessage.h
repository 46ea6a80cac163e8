#pragma once
// A message text to send, read as bytes: its envelope (the From address and
// the To, Cc and Bcc addresses) and the lines to transmit. Nothing of the
// text is decoded or re-encoded.

#include <string>
#include <string_view>
#include <vector>

struct TOutgoingMessage {
    // The first address of the From header; empty when there is none.
    std::string sender;
    // Every address of the To, Cc and Bcc headers, in this order (all To
    // headers first, then the Cc, then the Bcc ones).
    std::vector<std::string> recipients;
    // The header lines as they came, without any Bcc header (and its folded
    // lines), an empty line, then the body lines as they came.
    std::vector<std::string> content;
    // The first address of the From, Reply-To, To, Cc and Bcc headers (in this
    // order) that holds a byte above 127; empty when none does. Such a
    // message can only go to a server that offers SMTPUTF8.
    std::string internationalAddress;
    // A header line (Bcc included) holds a byte above 127.
    bool utf8Header = false;
};

// Lines end at CR LF, LF or a lone CR; the header ends at the first empty
// line (all lines are header when there is none). Addresses are the bytes
// as the header holds them, byte for byte. Never throws on bad input; linear in
// the size of the text.
TOutgoingMessage ReadOutgoingMessage(std::string_view bytes);
