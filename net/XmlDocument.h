#pragma once
// A small reader of XML documents from untrusted sources (feeds): the root
// element, element names without their namespace prefix, element texts, the
// children in document order, and the encoding the document declares.
// Nothing is fetched from the network, no DTD is loaded and no entity is
// expanded, so a hostile document can't read files or blow up in memory.
// Malformed documents are read as far as they can be (recover mode).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

// A view of one node of a loaded document: an element (named) or a piece of
// character data between elements (unnamed: a CDATA section or text that is
// not only white space). Valid while its document lives and is not reloaded.
class TXmlElement {
public:
    TXmlElement() = default;

    bool IsNull() const { return node_ == nullptr; }
    // True for an element, false for character data.
    bool IsNamed() const;
    // The element's name without any namespace prefix ("RDF" for "rdf:RDF"),
    // as written; empty for character data. UTF-8.
    std::string Name() const;
    // An element: its own text, the text between its children joined, with
    // white space at both ends removed. Character data: its content as it is.
    // UTF-8.
    std::string Text() const;
    // Elements and non-blank character data, in document order; empty for
    // character data.
    std::vector<TXmlElement> Children() const;
    // The namespace the element's name is in; empty for none and for
    // character data. UTF-8.
    std::string NamespaceUri() const;
    // The value of the attribute of that name without a namespace; empty
    // when the element has none. UTF-8.
    std::string Attribute(const char* name) const;
    // The text of the element and of everything inside it, joined as it
    // stands, tags left out. UTF-8.
    std::string AllText() const;
    // The element's content written out as XML (its children's markup and
    // text, not the element's own tags). UTF-8.
    std::string InnerXml() const;
    // The address relative references of the element are read against: its
    // xml:base and those of its ancestors over the document's address;
    // empty when none of them gives one. UTF-8.
    std::string BaseUrl() const;

private:
    friend class TXmlDocument;
    explicit TXmlElement(const _xmlNode* node) : node_(node) {}
    const _xmlNode* node_ = nullptr;
};

class TXmlDocument {
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Reads a whole document from bytes; false when even recovery finds no
    // root element. The previous document is dropped first. `url`, the
    // address the document came from, is the base of its relative
    // references (see BaseUrl); nothing is fetched from it.
    bool LoadFromBytes(std::string_view bytes, const std::string& url = std::string());
    // The root element; null before a successful load.
    TXmlElement Root() const;
    // The encoding named by the XML declaration as written there, or
    // "iso-8859-1" when there is no declaration or it names none.
    const std::string& Encoding() const { return encoding_; }

private:
    struct DocFree {
        void operator()(_xmlDoc* doc) const;
    };
    std::unique_ptr<_xmlDoc, DocFree> doc_;
    std::string encoding_;
};
