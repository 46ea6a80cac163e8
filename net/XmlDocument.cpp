#include "net/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>

namespace {

void InitLibxmlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Recover what can be read, never touch the network, keep entities and the
// DTD unexpanded and unloaded (no XML_PARSE_NOENT, XML_PARSE_DTDLOAD or
// XML_PARSE_HUGE: libxml2's own size limits stay in force), and keep the
// parser quiet on stderr.
constexpr int kParseOptions =
    XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view Content(const xmlNode* node) {
    return node->content ? std::string_view(reinterpret_cast<const char*>(node->content))
                         : std::string_view();
}

// Reads the encoding pseudo-attribute of a leading XML declaration. libxml2
// replaces what it was told with what it detected in some cases, so the
// declaration itself is the one witness of what the document says it is.
std::string DeclaredEncoding(std::string_view bytes) {
    // A byte-order mark before the declaration is allowed.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (bytes.substr(0, 5) != "<?xml")
        return {};
    const size_t end = bytes.find("?>");
    if (end == std::string_view::npos)
        return {};
    std::string_view decl = bytes.substr(5, end - 5);
    const size_t key = decl.find("encoding");
    if (key == std::string_view::npos)
        return {};
    decl.remove_prefix(key + 8);
    decl = Trim(decl);
    if (decl.empty() || decl.front() != '=')
        return {};
    decl = Trim(decl.substr(1));
    if (decl.empty() || (decl.front() != '"' && decl.front() != '\''))
        return {};
    const char quote = decl.front();
    const size_t close = decl.find(quote, 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(decl.substr(1, close - 1));
}

bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        if (s.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// Whether a byte-order mark or the first bytes show UTF-16 or UTF-32, which
// libxml2 detects by itself.
bool HasWideSignature(std::string_view s) {
    return s.substr(0, 2) == "\xFF\xFE" || s.substr(0, 2) == "\xFE\xFF" ||
           (s.size() >= 2 && (s[0] == '\0' || s[1] == '\0'));
}

} // namespace

bool TXmlElement::IsNamed() const {
    return node_ && node_->type == XML_ELEMENT_NODE;
}

std::string TXmlElement::Name() const {
    if (!IsNamed() || !node_->name)
        return {};
    // An undeclared prefix ("rdf:RDF" without its xmlns) stays in the name
    // libxml2 gives; a declared one is already split off.
    std::string_view name(reinterpret_cast<const char*>(node_->name));
    const size_t colon = name.rfind(':');
    if (colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return std::string(name);
}

std::string TXmlElement::Text() const {
    if (!node_)
        return {};
    if (!IsNamed())
        return std::string(Content(node_));
    std::string text;
    for (const xmlNode* child = node_->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            text += Content(child);
    }
    return std::string(Trim(text));
}

std::vector<TXmlElement> TXmlElement::Children() const {
    std::vector<TXmlElement> out;
    if (!IsNamed())
        return out;
    for (const xmlNode* child = node_->children; child; child = child->next) {
        switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_CDATA_SECTION_NODE:
            out.push_back(TXmlElement(child));
            break;
        case XML_TEXT_NODE:
            if (!Trim(Content(child)).empty())
                out.push_back(TXmlElement(child));
            break;
        default:
            // Comments, processing instructions and unexpanded entity
            // references carry nothing a reader of feeds shows.
            break;
        }
    }
    return out;
}

std::string TXmlElement::NamespaceUri() const {
    if (!IsNamed() || !node_->ns || !node_->ns->href)
        return {};
    return reinterpret_cast<const char*>(node_->ns->href);
}

std::string TXmlElement::Attribute(const char* name) const {
    if (!IsNamed())
        return {};
    xmlChar* value = xmlGetNoNsProp(node_, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

std::string TXmlElement::AllText() const {
    if (!node_)
        return {};
    xmlChar* text = xmlNodeGetContent(node_);
    if (!text)
        return {};
    std::string out(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return out;
}

std::string TXmlElement::InnerXml() const {
    if (!IsNamed())
        return {};
    std::string out;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return out;
    for (xmlNode* child = node_->children; child; child = child->next) {
        xmlBufferEmpty(buffer);
        // The node is only read; libxml2's writer takes it without const.
        if (xmlNodeDump(buffer, node_->doc, child, 0, 0) >= 0)
            out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                       static_cast<size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return out;
}

std::string TXmlElement::BaseUrl() const {
    if (!IsNamed())
        return {};
    xmlChar* base = xmlNodeGetBase(node_->doc, node_);
    std::string out = base ? reinterpret_cast<const char*>(base) : "";
    xmlFree(base);
    return out;
}

void TXmlDocument::DocFree::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

TXmlDocument::TXmlDocument() : encoding_("iso-8859-1") {
    InitLibxmlOnce();
}

TXmlDocument::~TXmlDocument() = default;

bool TXmlDocument::LoadFromBytes(std::string_view bytes, const std::string& url) {
    doc_.reset();
    encoding_ = "iso-8859-1";
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
        return false;
    const std::string declared = DeclaredEncoding(bytes);
    // Without a declaration XML means UTF-8; a document that is not is taken
    // as Latin-1, the charset it is then reported in, rather than handing
    // on bytes that are not UTF-8.
    const char* forced = nullptr;
    if (declared.empty() && !HasWideSignature(bytes) && !IsUtf8(bytes))
        forced = "ISO-8859-1";
    xmlDocPtr doc =
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()),
                      url.empty() || url.find('\0') != std::string::npos ? nullptr : url.c_str(),
                      forced, kParseOptions);
    if (!doc)
        return false;
    doc_.reset(doc);
    if (!xmlDocGetRootElement(doc)) {
        doc_.reset();
        return false;
    }
    if (!declared.empty())
        encoding_ = declared;
    return true;
}

TXmlElement TXmlDocument::Root() const {
    return doc_ ? TXmlElement(xmlDocGetRootElement(doc_.get())) : TXmlElement();
}
