#pragma once
// A stored message file read as MIME: the body, the parts in order with their
// nesting, and the decoded files. Also adds a file that the body refers to by
// content ID and writes the whole message back. Reading never fails: a
// malformed or truncated message gives whatever could be read from it.
//
// One object per operation, used on one thread at a time.

#include "message/MimePart.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMimeMessage {
public:
    TMimeMessage();
    ~TMimeMessage();
    TMimeMessage(const TMimeMessage&) = delete;
    TMimeMessage& operator=(const TMimeMessage&) = delete;

    void Clear();
    // The message as received, from a file ("/"-separated path). False, with
    // the message left empty, when the file can't be read.
    bool LoadFromFile(const std::u16string& fileName);
    void LoadFromString(std::string_view bytes);

    // "type/subtype" of the message itself, lower case; empty when nothing is
    // loaded. A multipart message keeps its container type here.
    const std::string& ContentType() const;
    const std::string& CharSet() const;
    // The message's own text when it has no parts, decoded from its transfer
    // encoding but not from its charset.
    const std::vector<std::string>& Body() const;
    // Every part below the top level in file order; a part names its
    // container through ParentPart.
    const std::vector<TMimePart>& Parts() const;
    // The part at index, or nullptr outside the list.
    const TMimePart* Part(int index) const;

    // Adds a file the body refers to by content ID (a picture of an HTML
    // body): the message becomes multipart/related holding what it held
    // before - a single-part body as its text part, another kind of container
    // as a nested part - followed by the new file part with the disposition
    // "attachment". contentId is the header value, angle brackets included.
    void AddRelatedFilePart(std::string_view content, const std::string& fileName,
                            const std::string& contentId, const std::string& contentType);

    // The whole message with CR LF line ends, readable again by LoadFromString.
    std::string SaveToString() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
