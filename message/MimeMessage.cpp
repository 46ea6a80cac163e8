#include "message/MimeMessage.h"

#include "core/CodePage.h"
#include "message/GMimeLibrary.h"
#include "message/MimeTreeReader.h"

#include <gmime/gmime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

GMimeMessage* Parse(std::string_view bytes) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

// Header values that come from received text must stay on one line: a line
// break in them would start a header of its own in the written file.
std::string OneLine(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    return out;
}

bool IsTypeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '+' || c == '-' || c == '_';
}

// "image/png" -> ("image", "png"); anything else is sent as plain bytes.
std::pair<std::string, std::string> SplitMimeType(std::string_view type) {
    std::size_t slash = type.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size())
        return {"application", "octet-stream"};
    std::string_view major = type.substr(0, slash), minor = type.substr(slash + 1);
    for (char c : major)
        if (!IsTypeChar(c))
            return {"application", "octet-stream"};
    for (char c : minor)
        if (!IsTypeChar(c))
            return {"application", "octet-stream"};
    return {std::string(major), std::string(minor)};
}

// GMime writes a message back as it was read, trusting what it read: a header
// cut off by the end of the file or by a NUL byte has no line break, and the
// next header would be written onto the same line; a container read without a
// boundary would be written with "(null)" as its boundary. Done right after
// loading, so that what is read from the message is also what gets written:
// a Content-Type cut short is then read as cut short.
// GMime's parameter writer never finishes on some names that are not plain
// ASCII tokens (a long run of 8-bit bytes, say); such a name carries nothing
// a reader could use, so it goes before a header is written again.
bool IsParameterToken(const char* name) {
    if (!name || !*name)
        return false;
    for (const char* c = name; *c; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        if (u <= 32 || u >= 127 || std::strchr("()<>@,;:\\\"/[]?=", u))
            return false;
    }
    return true;
}

bool HasMalformedParameter(GMimeParamList* list) {
    for (int i = 0; list && i < g_mime_param_list_length(list); ++i) {
        GMimeParam* param = g_mime_param_list_get_parameter_at(list, i);
        if (param && !IsParameterToken(g_mime_param_get_name(param)))
            return true;
    }
    return false;
}

// Copies the parameters with usable names into a fresh list, which nothing
// watches yet, so no header is written while it is being filled.
void CopyWellFormedParameters(GMimeParamList* from, GMimeParamList* to) {
    for (int i = 0; from && i < g_mime_param_list_length(from); ++i) {
        GMimeParam* param = g_mime_param_list_get_parameter_at(from, i);
        if (param && IsParameterToken(g_mime_param_get_name(param)))
            g_mime_param_list_set_parameter(to, g_mime_param_get_name(param),
                                            g_mime_param_get_value(param));
    }
}

// The type or disposition to put back on an object; a new reference.
GMimeContentType* WritableType(GMimeContentType* type) {
    if (!HasMalformedParameter(g_mime_content_type_get_parameters(type)))
        return GMIME_CONTENT_TYPE(g_object_ref(type));
    GMimeContentType* clean = g_mime_content_type_new(g_mime_content_type_get_media_type(type),
                                                      g_mime_content_type_get_media_subtype(type));
    CopyWellFormedParameters(g_mime_content_type_get_parameters(type),
                             g_mime_content_type_get_parameters(clean));
    return clean;
}

GMimeContentDisposition* WritableDisposition(GMimeContentDisposition* disposition) {
    if (!HasMalformedParameter(g_mime_content_disposition_get_parameters(disposition)))
        return GMIME_CONTENT_DISPOSITION(g_object_ref(disposition));
    GMimeContentDisposition* clean = g_mime_content_disposition_new();
    g_mime_content_disposition_set_disposition(
        clean, g_mime_content_disposition_get_disposition(disposition));
    CopyWellFormedParameters(g_mime_content_disposition_get_parameters(disposition),
                             g_mime_content_disposition_get_parameters(clean));
    return clean;
}

// The text before the first part and after the last is written back as it
// was read, less what GMime drops on the way (NUL bytes): a line there that
// only just missed being the boundary (a NUL after "--boundary--") would
// become it, and the written file would end the container early.
bool BoundaryInText(GMimeMultipart* container) {
    const char* boundary = g_mime_multipart_get_boundary(container);
    if (!boundary || !*boundary)
        return false;
    const std::string mark = std::string("--") + boundary;
    for (const char* text :
         {g_mime_multipart_get_prologue(container), g_mime_multipart_get_epilogue(container)}) {
        if (!text)
            continue;
        const std::string_view view(text);
        for (std::size_t at = view.find(mark); at != std::string_view::npos;
             at = view.find(mark, at + 1))
            if (at == 0 || view[at - 1] == '\n' || view[at - 1] == '\r')
                return true;
    }
    return false;
}

void RepairForWriting(GMimeObject* object) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    // Of repeated content headers the object holds the last; writing would
    // bring back the first. Only the one in effect is kept, and what the
    // object holds is put back should the removal have reset it.
    GMimeContentType* type = g_mime_object_get_content_type(object);
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    const GMimeContentEncoding encoding = GMIME_IS_PART(object)
                                              ? g_mime_part_get_content_encoding(GMIME_PART(object))
                                              : GMIME_CONTENT_ENCODING_DEFAULT;
    if (type)
        g_object_ref(type);
    if (disposition)
        g_object_ref(disposition);
    bool removed = false;
    for (const char* name : {"Content-Type", "Content-Disposition", "Content-Transfer-Encoding"}) {
        int seen = 0;
        for (int i = 0; list && i < g_mime_header_list_get_count(list); ++i)
            if (g_ascii_strcasecmp(
                    g_mime_header_get_name(g_mime_header_list_get_header_at(list, i)), name) == 0)
                ++seen;
        for (int i = 0; seen > 1 && i < g_mime_header_list_get_count(list);) {
            if (g_ascii_strcasecmp(
                    g_mime_header_get_name(g_mime_header_list_get_header_at(list, i)), name) == 0) {
                g_mime_header_list_remove_at(list, i);
                --seen;
                removed = true;
            } else {
                ++i;
            }
        }
    }
    if (removed) {
        if (type && g_mime_object_get_content_type(object) != type) {
            GMimeContentType* writable = WritableType(type);
            g_mime_object_set_content_type(object, writable);
            g_object_unref(writable);
        }
        if (disposition && g_mime_object_get_content_disposition(object) != disposition) {
            GMimeContentDisposition* writable = WritableDisposition(disposition);
            g_mime_object_set_content_disposition(object, writable);
            g_object_unref(writable);
        }
        if (GMIME_IS_PART(object) &&
            g_mime_part_get_content_encoding(GMIME_PART(object)) != encoding)
            g_mime_part_set_content_encoding(GMIME_PART(object), encoding);
    }
    if (type)
        g_object_unref(type);
    if (disposition)
        g_object_unref(disposition);

    const int count = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
        if (!raw)
            continue;
        const std::size_t length = std::strlen(raw);
        if (length == 0 || raw[length - 1] != '\n')
            g_mime_header_set_raw_value(header, (std::string(raw) + "\n").c_str());
    }
    // GMime's parser limits the nesting, so this recursion is bounded too.
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* container = GMIME_MULTIPART(object);
        if (!g_mime_multipart_get_boundary(container) || BoundaryInText(container))
            g_mime_multipart_set_boundary(container, nullptr); // a fresh random one
        const int parts = g_mime_multipart_get_count(container);
        for (int i = 0; i < parts; ++i)
            RepairForWriting(g_mime_multipart_get_part(container, i));
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            RepairForWriting(GMIME_OBJECT(inner));
    } else if (GMIME_IS_MESSAGE(object)) {
        if (GMimeObject* body = g_mime_message_get_mime_part(GMIME_MESSAGE(object)))
            RepairForWriting(body);
    }
}

} // namespace

struct TMimeMessage::Impl {
    GMimeMessage* message = nullptr;
    TMimeTree tree;

    ~Impl() { Release(); }
    void Release() {
        if (message)
            g_object_unref(message);
        message = nullptr;
        tree = TMimeTree();
    }
    void Reread() { tree = ReadMimeTree(message); }
};

TMimeMessage::TMimeMessage() : impl_(std::make_unique<Impl>()) {
    EnsureGMime();
}

TMimeMessage::~TMimeMessage() = default;

void TMimeMessage::Clear() {
    impl_->Release();
}

bool TMimeMessage::LoadFromFile(const std::u16string& fileName) {
    Clear();
    const std::filesystem::path path(WideToUtf8(fileName));
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    LoadFromString(bytes);
    return true;
}

void TMimeMessage::LoadFromString(std::string_view bytes) {
    Clear();
    GMimeMessage* message = Parse(bytes);
    if (!message && !bytes.empty()) {
        // Text that does not start with a header is all body.
        std::string asBody = "\r\n";
        asBody.append(bytes);
        message = Parse(asBody);
    }
    if (message)
        RepairForWriting(GMIME_OBJECT(message));
    impl_->message = message;
    impl_->Reread();
}

const std::string& TMimeMessage::ContentType() const {
    return impl_->tree.ContentType;
}
const std::string& TMimeMessage::CharSet() const {
    return impl_->tree.CharSet;
}
const std::vector<std::string>& TMimeMessage::Body() const {
    return impl_->tree.Body;
}
const std::vector<TMimePart>& TMimeMessage::Parts() const {
    return impl_->tree.Parts;
}

const TMimePart* TMimeMessage::Part(int index) const {
    const auto& parts = impl_->tree.Parts;
    return index >= 0 && static_cast<std::size_t>(index) < parts.size() ? &parts[index] : nullptr;
}

void TMimeMessage::AddRelatedFilePart(std::string_view content, const std::string& fileName,
                                      const std::string& contentId,
                                      const std::string& contentType) {
    if (!impl_->message)
        impl_->message = g_mime_message_new(TRUE);
    GMimeMessage* message = impl_->message;

    GMimeObject* top = g_mime_message_get_mime_part(message);
    GMimeMultipart* related = nullptr;
    if (top && GMIME_IS_MULTIPART(top) &&
        g_mime_content_type_is_type(g_mime_object_get_content_type(top), "multipart", "related")) {
        related = GMIME_MULTIPART(top);
    } else {
        // Wrapping keeps what the message held intact: a single body keeps
        // its own type and charset, an alternative keeps its alternatives.
        related = g_mime_multipart_new_with_subtype("related");
        if (top)
            g_mime_multipart_add(related, top);
        g_mime_message_set_mime_part(message, GMIME_OBJECT(related));
        g_object_unref(related);
    }

    const auto [major, minor] = SplitMimeType(contentType);
    GMimePart* part = g_mime_part_new_with_type(major.c_str(), minor.c_str());
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(content.data(), content.size());
    GMimeDataWrapper* wrapper =
        g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, wrapper);
    g_object_unref(wrapper);
    g_object_unref(stream);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
    const std::string name = OneLine(fileName);
    if (!name.empty())
        g_mime_part_set_filename(part, WideToUtf8(AnsiToWide(name)).c_str());
    const std::string id = OneLine(contentId);
    if (!id.empty())
        g_mime_object_set_header(GMIME_OBJECT(part), "Content-ID", id.c_str(), nullptr);
    g_mime_multipart_add(related, GMIME_OBJECT(part));
    g_object_unref(part);

    impl_->Reread();
}

std::string TMimeMessage::SaveToString() const {
    if (!impl_->message)
        return std::string();
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(impl_->message), options, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    std::string result = bytes && bytes->len
                             ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len)
                             : std::string();
    g_object_unref(out);
    g_mime_format_options_free(options);
    return result;
}
