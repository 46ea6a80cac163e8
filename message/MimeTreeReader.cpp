/*
 * Walks a parsed GMime message and flattens it into a TMimeTree. ReadMimeTree looks at the top
 * object, and ReadChildren visits containers depth-first in file order, appending each child to
 * Parts. DescribeLeaf decides whether a non-container is body text or a file, and fills it from
 * raw header values and decoded content. A container's own entry is pushed before its children, so
 * its index is known when they take it as ParentPart. Containers nested past MaxMimeDepth are
 * listed but not entered.
 */
#include "message/MimeTreeReader.h"

#include "message/MimeHeaderParameter.h"
#include "message/MimePartName.h"
#include "message/TextLines.h"

#include <gmime/gmime.h>

namespace {

// Only ASCII A-Z are folded; bytes above 127 stay as they are, so values in other charsets are not
// altered.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// The header's value as written in the file, unfolded and trimmed; GMime's
// own getters decode encoded words, which must be left to the caller.
std::string RawHeader(GMimeObject* object, const char* name) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    GMimeHeader* header = list ? g_mime_header_list_get_header(list, name) : nullptr;
    const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
    if (!raw)
        return std::string();
    // Line breaks are dropped but the whitespace after them is kept, so a folded "a;\r\n
    // filename=x" becomes "a; filename=x".
    std::string value;
    for (const char* p = raw; *p; ++p)
        if (*p != '\r' && *p != '\n')
            value.push_back(*p);
    std::size_t begin = value.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    // end is searched only once begin exists, so end >= begin and the substring is at least one
    // character long.
    std::size_t end = value.find_last_not_of(" \t");
    return value.substr(begin, end - begin + 1);
}

std::string MimeType(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // An object without a content type is read as text/plain, the MIME default.
    if (!type)
        return "text/plain";
    char* text = g_mime_content_type_get_mime_type(type);
    std::string result = text ? Lower(text) : std::string("text/plain");
    g_free(text);
    return result;
}

std::string CharsetOf(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
    return charset ? charset : std::string();
}

std::string StreamBytes(GMimeStream* stream) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return bytes && bytes->len ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len)
                               : std::string();
}

// The part's content with its transfer encoding (base64, quoted-printable,
// uuencode) undone; the charset is left alone.
std::string DecodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return std::string();
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    std::string bytes = StreamBytes(out);
    g_object_unref(out);
    return bytes;
}

std::string EncapsulatedMessage(GMimeMessagePart* part) {
    GMimeMessage* inner = g_mime_message_part_get_message(part);
    if (!inner)
        return std::string();
    // An attached message is written out whole with CR LF line ends, so saving its Content gives a
    // message file that can be loaded again.
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(inner), options, out);
    std::string bytes = StreamBytes(out);
    g_object_unref(out);
    g_mime_format_options_free(options);
    return bytes;
}

TMimePart DescribeLeaf(GMimeObject* object, int parent) {
    TMimePart part;
    part.ParentPart = parent;
    part.ContentType = MimeType(object);
    const std::string disposition = RawHeader(object, "Content-Disposition");
    const std::string contentType = RawHeader(object, "Content-Type");
    // Lowered so that "Attachment" and "attachment" compare equal below.
    part.DispositionType = Lower(HeaderValueBase(disposition));

    // Body text is text/plain or text/html that is neither marked as an
    // attachment nor named: a named text is a file the sender attached.
    const bool named = FindHeaderParameter(disposition, "filename").has_value() ||
                       FindHeaderParameter(contentType, "name").has_value();
    // Example: text/plain with "inline; filename=a.txt" is named and goes to the File branch;
    // text/plain with no disposition and no name is Text.
    if (GMIME_IS_PART(object) && !named && part.DispositionType != "attachment" &&
        (part.ContentType == "text/plain" || part.ContentType == "text/html")) {
        part.Kind = TMimePartKind::Text;
        part.CharSet = CharsetOf(object);
        part.Lines = SplitLines(DecodedContent(GMIME_PART(object)));
        return part;
    }
    part.Kind = TMimePartKind::File;
    // A leaf that is neither a part nor a message part keeps an empty Content but still gets its
    // names and IDs.
    if (GMIME_IS_PART(object))
        part.Content = DecodedContent(GMIME_PART(object));
    else if (GMIME_IS_MESSAGE_PART(object))
        part.Content = EncapsulatedMessage(GMIME_MESSAGE_PART(object));
    part.FileName = PartFileName(disposition, contentType);
    part.Name = PartName(contentType);
    part.ContentID = RawHeader(object, "Content-ID");
    part.ContentLocation = RawHeader(object, "Content-Location");
    return part;
}

void ReadChildren(GMimeMultipart* container, int parent, int depth, TMimeTree& tree) {
    const int count = g_mime_multipart_get_count(container);
    for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(container, i);
        if (!child)
            continue;
        // The container's entry is pushed before its children, so its index, size()-1, is their
        // parent: with two parts already listed, a nested container gets index 2 and its children
        // carry ParentPart 2.
        if (GMIME_IS_MULTIPART(child)) {
            TMimePart part;
            part.Kind = TMimePartKind::Multipart;
            part.ParentPart = parent;
            part.ContentType = MimeType(child);
            tree.Parts.push_back(std::move(part));
            // depth is 1 for the children of the top container; a container reached at
            // MaxMimeDepth is listed without its children, which bounds the recursion.
            if (depth < MaxMimeDepth)
                ReadChildren(GMIME_MULTIPART(child), static_cast<int>(tree.Parts.size()) - 1,
                             depth + 1, tree);
        } else {
            tree.Parts.push_back(DescribeLeaf(child, parent));
        }
    }
}

} // namespace

TMimeTree ReadMimeTree(GMimeMessage* message) {
    TMimeTree tree;
    GMimeObject* top = message ? g_mime_message_get_mime_part(message) : nullptr;
    if (!top)
        return tree;
    tree.ContentType = MimeType(top);
    tree.CharSet = CharsetOf(top);
    // The top container itself is not listed: its type stays in tree.ContentType, and its children
    // get ParentPart -1.
    if (GMIME_IS_MULTIPART(top)) {
        GMimeMultipart* container = GMIME_MULTIPART(top);
        if (g_mime_multipart_get_count(container) == 0) {
            // The boundary never occurs (a sender's fault): everything after
            // the header is in the prologue. Shown as plain text it is at
            // least readable; as an empty container it would show nothing.
            const char* prologue = g_mime_multipart_get_prologue(container);
            tree.ContentType = "text/plain";
            tree.CharSet.clear();
            tree.Body = SplitLines(prologue ? prologue : "");
            return tree;
        }
        ReadChildren(container, -1, 1, tree);
        return tree;
    }
    // A single non-container top object: text goes to Body, and anything else becomes the only
    // entry of Parts.
    TMimePart single = DescribeLeaf(top, -1);
    if (single.Kind == TMimePartKind::Text)
        tree.Body = std::move(single.Lines);
    else
        tree.Parts.push_back(std::move(single));
    return tree;
}
