#include "net/ImapResponse.h"

#include "net/NetError.h"

#include <charconv>
#include <tuple>

namespace {

constexpr int kMaxDepth = 32;
constexpr std::int64_t kMaxMessageSize = std::int64_t(1) << 40;

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = Upper(c);
    return out;
}

template <typename T> std::optional<T> ParseNumber(std::string_view s) {
    T value{};
    if (s.empty() || s.size() > 20)
        return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9')
            return std::nullopt;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

// The length of the literal a line announces at its end ("{12}" or "{12+}"),
// nullopt when it announces none; throws when the length is no number.
std::optional<std::size_t> TrailingLiteral(std::string_view line) {
    if (line.empty() || line.back() != '}')
        return std::nullopt;
    const std::size_t open = line.rfind('{');
    if (open == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (!digits.empty() && digits.back() == '+')
        digits.remove_suffix(1);
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    const auto n = ParseNumber<std::size_t>(digits);
    if (!n)
        throw ENetError(TNetErrorKind::BadReply, "literal length out of range");
    return n;
}

class TValueParser {
public:
    explicit TValueParser(std::string_view text) : s_(text) {}

    bool Sequence(std::vector<TImapValue>& out, int depth, bool inList) {
        for (;;) {
            while (pos_ < s_.size() && s_[pos_] == ' ')
                ++pos_;
            if (pos_ >= s_.size())
                return !inList;
            if (s_[pos_] == ')') {
                if (!inList)
                    return false;
                ++pos_;
                return true;
            }
            TImapValue v;
            if (!Value(v, depth))
                return false;
            out.push_back(std::move(v));
        }
    }

private:
    bool Value(TImapValue& v, int depth) {
        const char c = s_[pos_];
        if (c == '(') {
            if (depth >= kMaxDepth)
                return false;
            ++pos_;
            v.kind = TImapValue::List;
            return Sequence(v.items, depth + 1, true);
        }
        if (c == '"')
            return Quoted(v);
        if (c == '{')
            return Literal(v);
        return Atom(v);
    }

    bool Quoted(TImapValue& v) {
        v.kind = TImapValue::String;
        ++pos_;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"')
                return true;
            if (c == '\r' || c == '\n')
                return false;
            if (c == '\\') {
                if (pos_ >= s_.size())
                    return false;
                c = s_[pos_++];
                if (c == '\r' || c == '\n')
                    return false;
            }
            v.text += c;
        }
        return false;
    }

    bool Literal(TImapValue& v) {
        const std::size_t close = s_.find('}', pos_);
        if (close == std::string_view::npos)
            return false;
        std::string_view digits = s_.substr(pos_ + 1, close - pos_ - 1);
        if (!digits.empty() && digits.back() == '+')
            digits.remove_suffix(1);
        const auto n = ParseNumber<std::size_t>(digits);
        if (!n)
            return false;
        pos_ = close + 1;
        if (s_.substr(pos_, 2) == "\r\n")
            pos_ += 2;
        else if (s_.substr(pos_, 1) == "\n")
            pos_ += 1;
        else
            return false;
        if (*n > s_.size() - pos_)
            return false;
        v.kind = TImapValue::String;
        v.text.assign(s_.substr(pos_, *n));
        pos_ += *n;
        return true;
    }

    bool Atom(TImapValue& v) {
        const std::size_t start = pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n')
                break;
            if (c == '[') {
                // A section ("BODY[HEADER.FIELDS (A B)]") may hold spaces and parentheses.
                int open = 0;
                for (; pos_ < s_.size(); ++pos_) {
                    if (s_[pos_] == '\r' || s_[pos_] == '\n')
                        return false;
                    if (s_[pos_] == '[')
                        ++open;
                    else if (s_[pos_] == ']' && --open == 0)
                        break;
                }
                if (pos_ >= s_.size())
                    return false;
            }
            ++pos_;
        }
        if (pos_ == start)
            return false;
        v.text.assign(s_.substr(start, pos_ - start));
        v.kind = ImapEqualNoCase(v.text, "NIL") ? TImapValue::Nil : TImapValue::Atom;
        if (v.kind == TImapValue::Nil)
            v.text.clear();
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

std::pair<std::string_view, std::string_view> SplitWord(std::string_view s) {
    const std::size_t sp = s.find(' ');
    if (sp == std::string_view::npos)
        return {s, {}};
    std::string_view rest = s.substr(sp + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return {s.substr(0, sp), rest};
}

bool IsStatusWord(std::string_view w) {
    for (const char* s : {"OK", "NO", "BAD", "PREAUTH", "BYE"})
        if (ImapEqualNoCase(w, s))
            return true;
    return false;
}

void ParseStatusText(std::string_view rest, TImapResponse& r) {
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close != std::string_view::npos) {
            r.code.assign(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
        }
    }
    r.text.assign(rest);
}

const TImapValue* StringOrNil(const TImapValue& v) {
    return v.kind == TImapValue::String || v.kind == TImapValue::Nil ? &v : nullptr;
}

} // namespace

bool ImapEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

std::string ImapQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string ReadImapResponse(ILineStream& stream, const TImapReadLimits& limits) {
    std::string raw;
    std::string line = stream.ReadLine();
    for (std::size_t literals = 0;; ++literals) {
        if (raw.size() + line.size() + 2 > limits.maxResponseBytes)
            throw ENetError(TNetErrorKind::TooLong, "IMAP response too long");
        raw += line;
        raw += "\r\n";
        const auto n = TrailingLiteral(line);
        if (!n)
            return raw;
        if (literals >= limits.maxLiterals)
            throw ENetError(TNetErrorKind::TooLong, "too many literals in one IMAP response");
        if (*n > limits.maxLiteral || *n > limits.maxResponseBytes - raw.size())
            throw ENetError(TNetErrorKind::TooLong, "IMAP literal too long");
        raw += stream.ReadBytes(*n);
        line = stream.ReadLine();
    }
}

std::optional<std::vector<TImapValue>> ParseImapValues(std::string_view text) {
    std::vector<TImapValue> values;
    TValueParser parser(text);
    if (!parser.Sequence(values, 0, false))
        return std::nullopt;
    return values;
}

std::optional<TImapResponse> ParseImapResponse(std::string_view raw) {
    if (raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n")
        raw.remove_suffix(2);
    TImapResponse r;
    if (raw.empty())
        return std::nullopt;
    if (raw.front() == '+') {
        r.kind = TImapResponse::Continuation;
        std::string_view rest = raw.substr(1);
        if (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        ParseStatusText(rest, r);
        return r;
    }
    auto [tag, rest] = SplitWord(raw);
    if (tag.empty())
        return std::nullopt;
    if (tag == "*") {
        r.kind = TImapResponse::Untagged;
        auto [word, after] = SplitWord(rest);
        if (word.empty())
            return std::nullopt;
        if (const auto number = ParseNumber<std::uint32_t>(word)) {
            r.number = number;
            std::tie(word, after) = SplitWord(after);
            if (word.empty())
                return std::nullopt;
        }
        if (!r.number && IsStatusWord(word)) {
            r.status = UpperText(word);
            ParseStatusText(after, r);
            return r;
        }
        r.name = UpperText(word);
        if (auto values = ParseImapValues(after))
            r.values = std::move(*values);
        else
            r.valuesOk = false;
        return r;
    }
    r.kind = TImapResponse::Tagged;
    r.tag.assign(tag);
    auto [word, after] = SplitWord(rest);
    if (!ImapEqualNoCase(word, "OK") && !ImapEqualNoCase(word, "NO") &&
        !ImapEqualNoCase(word, "BAD"))
        return std::nullopt;
    r.status = UpperText(word);
    ParseStatusText(after, r);
    return r;
}

std::optional<TImapFetch> ImapFetchOf(const TImapResponse& response) {
    if (response.kind != TImapResponse::Untagged || response.name != "FETCH" || !response.number ||
        !response.valuesOk || response.values.size() != 1 ||
        response.values[0].kind != TImapValue::List || response.values[0].items.size() % 2 != 0)
        return std::nullopt;
    TImapFetch fetch;
    fetch.number = *response.number;
    const auto& items = response.values[0].items;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        const TImapValue& key = items[i];
        const TImapValue& value = items[i + 1];
        if (key.kind != TImapValue::Atom)
            return std::nullopt;
        if (ImapEqualNoCase(key.text, "UID")) {
            if (value.kind != TImapValue::Atom)
                continue;
            const auto uid = ParseNumber<std::uint32_t>(value.text);
            if (uid && *uid > 0)
                fetch.uid = uid;
        } else if (ImapEqualNoCase(key.text, "RFC822.SIZE")) {
            if (value.kind != TImapValue::Atom)
                continue;
            const auto size = ParseNumber<std::int64_t>(value.text);
            if (size && *size >= 0 && *size <= kMaxMessageSize)
                fetch.size = size;
        } else if (ImapEqualNoCase(key.text, "RFC822.HEADER") ||
                   ImapEqualNoCase(key.text, "BODY[HEADER]")) {
            if (value.kind == TImapValue::String)
                fetch.header = value.text;
        } else if (ImapEqualNoCase(key.text, "BODY[]") || ImapEqualNoCase(key.text, "RFC822")) {
            if (value.kind == TImapValue::String)
                fetch.body = value.text;
        }
    }
    return fetch;
}

std::optional<TImapListEntry> ImapListEntryOf(const TImapResponse& response) {
    if (response.kind != TImapResponse::Untagged || response.name != "LIST" || response.number ||
        !response.valuesOk || response.values.size() != 3 ||
        response.values[0].kind != TImapValue::List)
        return std::nullopt;
    TImapListEntry entry;
    for (const TImapValue& flag : response.values[0].items) {
        if (flag.kind != TImapValue::Atom)
            return std::nullopt;
        entry.flags.push_back(flag.text);
        if (ImapEqualNoCase(flag.text, "\\Noselect") || ImapEqualNoCase(flag.text, "\\NonExistent"))
            entry.selectable = false;
    }
    const TImapValue* delimiter = StringOrNil(response.values[1]);
    if (!delimiter || (delimiter->kind == TImapValue::String && delimiter->text.size() != 1))
        return std::nullopt;
    if (delimiter->kind == TImapValue::String)
        entry.delimiter = delimiter->text[0];
    const TImapValue& name = response.values[2];
    if ((name.kind != TImapValue::String && name.kind != TImapValue::Atom) || name.text.empty())
        return std::nullopt;
    entry.name = name.text;
    return entry;
}

std::vector<std::string> ImapCapabilityWords(std::string_view text) {
    std::vector<std::string> words;
    while (!text.empty()) {
        const auto [word, rest] = SplitWord(text);
        if (!word.empty())
            words.push_back(UpperText(word));
        text = rest;
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
    return words;
}
