#pragma once
// Conversions between the plain text and the HTML that feed formats mix: a
// feed item's description is HTML (it becomes the body of its message), its
// title is plain text (it becomes the subject).

#include <string>

// Plain text as HTML that shows it: "&", "<", ">" and '"' written as
// references.
std::u16string EscapeHtml(std::u16string_view text);

// HTML as the plain text it shows: tags left out, character references
// ("&amp;", "&#233;", "&#xE9;" and the few common names) decoded, white
// space runs made one space, trimmed. An unknown or broken reference stays
// as written.
std::u16string HtmlToPlainText(std::u16string_view html);
