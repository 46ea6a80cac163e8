#pragma once
// Which parts of a loaded message make its body, and which of its attached
// pictures are shown under it. Plain rules over TMimeMessage; any thread.
//
// A text part is shown in part order: text/html always; text/plain unless it
// is the alternative of an HTML part (the message is multipart/alternative
// and holds an HTML part, or the part's container is multipart/alternative
// and holds an HTML part). A message without shown parts shows its own body
// when it is text/plain or text/html. An attached picture is shown unless its
// container (or the message) is multipart/related: there it belongs to the
// HTML that refers to it.

#include "message/MimeMessage.h"

#include <string>
#include <vector>

struct TBodyText {
    bool Html = false;
    // The whole text in Unicode, lines joined by "\n".
    std::u16string Text;
};

std::vector<TBodyText> BodyTexts(const TMimeMessage& message);

// Indexes of the file parts to show as pictures under the body.
std::vector<int> AttachedPictureParts(const TMimeMessage& message);
