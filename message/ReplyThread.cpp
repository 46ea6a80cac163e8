#include "message/ReplyThread.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "message/GMimeLibrary.h"
#include "message/MessageFileLines.h"

#include <gmime/gmime.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr size_t MaxIdLength = 900;

struct TThreadFields {
    std::optional<std::string> messageId;
    std::optional<std::string> references;
    std::optional<std::string> inReplyTo;
};

bool NameIs(std::string_view field, std::string_view name) {
    if (field.size() <= name.size() || field[name.size()] != ':')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = field[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

void ReadField(const std::string& field, TThreadFields& out) {
    if (NameIs(field, "message-id"))
        out.messageId = field.substr(11);
    else if (NameIs(field, "references"))
        out.references = field.substr(11);
    else if (NameIs(field, "in-reply-to"))
        out.inReplyTo = field.substr(12);
}

TThreadFields ThreadFields(const std::vector<std::string>& lines) {
    TThreadFields out;
    std::string field;
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            field += line;
            continue;
        }
        ReadField(field, out);
        field = line;
    }
    ReadField(field, out);
    return out;
}

// "<id>" when GMime's id is one the reply can write on a line of its own.
std::string Bracketed(const char* id) {
    if (!id)
        return {};
    const std::string_view s(id);
    if (s.empty() || s.size() > MaxIdLength)
        return {};
    for (char c : s)
        if (c < 33 || c > 126 || c == '<' || c == '>')
            return {};
    std::string bracketed;
    bracketed.reserve(s.size() + 2);
    bracketed += '<';
    bracketed += s;
    bracketed += '>';
    return bracketed;
}

std::string MessageIdOf(const std::string& value) {
    std::unique_ptr<char, decltype(&g_free)> id(g_mime_utils_decode_message_id(value.c_str()),
                                                &g_free);
    return Bracketed(id.get());
}

std::vector<std::string> IdsOf(const std::string& value) {
    std::vector<std::string> ids;
    GMimeReferences* refs = g_mime_references_parse(nullptr, value.c_str());
    if (!refs)
        return ids;
    const int n = g_mime_references_length(refs);
    for (int i = 0; i < n; ++i) {
        std::string id = Bracketed(g_mime_references_get_message_id(refs, i));
        if (!id.empty())
            ids.push_back(std::move(id));
    }
    g_mime_references_free(refs);
    return ids;
}

// A NUL would end the text GMime sees; what follows it is not an id anyway.
std::string UpToNul(const std::string& s) {
    return s.substr(0, s.find('\0'));
}

} // namespace

TReplyThread ReplyThreadOf(const std::vector<std::string>& headerLines) {
    EnsureGMime();
    const TThreadFields fields = ThreadFields(headerLines);
    TReplyThread thread;
    if (!fields.messageId)
        return thread;
    thread.InReplyTo = MessageIdOf(UpToNul(*fields.messageId));
    if (thread.InReplyTo.empty())
        return thread;

    std::vector<std::string> ancestors;
    if (fields.references) {
        ancestors = IdsOf(UpToNul(*fields.references));
    } else if (fields.inReplyTo) {
        ancestors = IdsOf(UpToNul(*fields.inReplyTo));
        if (ancestors.size() != 1)
            ancestors.clear();
    }
    if (ancestors.size() + 1 > MaxReferences) {
        // The thread's first message, then the nearest ancestors.
        std::vector<std::string> kept{ancestors.front()};
        kept.insert(kept.end(), ancestors.end() - static_cast<std::ptrdiff_t>(MaxReferences - 2),
                    ancestors.end());
        ancestors = std::move(kept);
    }
    thread.References = std::move(ancestors);
    thread.References.push_back(thread.InReplyTo);
    return thread;
}

TReplyThread ReplyThreadOfFile(const std::u16string& path) {
    if (!FileExistsW(path))
        return {};
    std::vector<std::string> lines;
    if (!ReadMessageHeaderLines(std::filesystem::path(WideToUtf8(path)), lines))
        return {};
    return ReplyThreadOf(lines);
}
