#pragma once
// One part of a loaded MIME message, as the viewer, the attachment actions
// and the picture loader see it. Plain data: no library object behind it.

#include <string>
#include <vector>

enum class TMimePartKind {
    // text/plain or text/html meant to be shown as the body.
    Text,
    // Anything meant to be saved or shown as a file: attachments, pictures,
    // attached messages, text that comes with a file name.
    File,
    // A multipart container below the top level; its parts name it as parent.
    Multipart,
};

struct TMimePart {
    TMimePartKind Kind = TMimePartKind::File;
    // Index of the enclosing multipart part, -1 for parts of the top level.
    int ParentPart = -1;
    // "type/subtype" in lower case, without parameters.
    std::string ContentType;

    // Text parts: the charset parameter as written, and the lines decoded
    // from their transfer encoding but still in that charset.
    std::string CharSet;
    std::vector<std::string> Lines;

    // File parts.
    std::string Content;         // decoded from the transfer encoding
    std::u16string FileName;     // encoded words and RFC 2231 names decoded (MimePartName.h)
    std::u16string Name;         // the content type's name parameter, decoded the same way
    std::string ContentID;       // header value as written, angle brackets kept
    std::string ContentLocation; // header value as written
    // Content-Disposition up to its first ";", lower case; empty when absent.
    std::string DispositionType;
};
