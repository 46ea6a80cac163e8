#pragma once
// Reading feed items out of an XML document: the texts of an item's children
// and the identity number computed from them.

#include "net/RSSItem.h"
#include "net/XmlDocument.h"

#include <cstdint>
#include <string>

// The element's name in ASCII lower case ("rdf" for "rdf:RDF").
std::string LowerName(const TXmlElement& element);

// The element's own text; when that is empty, the text of its last unnamed
// child (a CDATA section or loose text). Decoded to wide text.
std::u16string ElementText(const TXmlElement& element);

// Clears the six texts and fills each from the last child of its name
// ("title", "link", "description", "comments", "author", "pubdate", compared
// in lower case), then sets Checksum. True when at least one child had one of
// those names.
bool ParseItem(const TXmlElement& element, TRSSItem& item);

// The sum of CodeUnitSum of the six texts, wrapping as a 32-bit signed value.
int32_t ItemChecksum(const TRSSItem& item);
