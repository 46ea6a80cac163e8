/*
 * Converts text between UTF-16 strings and byte encodings: a program-wide 8-bit code page, UTF-8,
 * and any charset iconv can open. SetCodePage checks a name with iconv and records whether that
 * page maps ASCII to itself, which lets AnsiToWide skip iconv for pure ASCII input. iconv
 * conversions go through Handle, a per-thread cache of open descriptors, and through the Decode
 * and Encode loops, which skip input they can't convert instead of failing. UTF-8 is converted by
 * hand, with malformed input turned into U+FFFD.
 */
#include "core/CodePage.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <memory>

namespace {

std::string g_codePage = "WINDOWS-1252";
// Whether the code page reads every ASCII byte as that very character, as all
// the code pages of CodePageForLanguage do. Most header text is ASCII, and
// widening it byte by byte spares iconv, which costs more than the header.
bool g_asciiSame = true;

// One open iconv descriptor per direction and charset, per thread: opening
// one costs far more than converting a header line.
class IconvHandle {
public:
    // iconv_open yields (iconv_t)-1 on failure; the handle keeps that value, valid() reports it,
    // and the destructor closes only real descriptors.
    IconvHandle(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (valid())
            iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    // iconv with null buffers returns the descriptor to its initial shift state, so a stateful
    // charset starts each conversion clean.
    void reset() const { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

const IconvHandle* Handle(const std::string& to, const std::string& from) {
    // Failed opens are cached too, so an unknown charset is not reopened on every call; past 64
    // entries the whole map is emptied.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<IconvHandle>> cache;
    auto key = std::make_pair(to, from);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 64)
            cache.clear();
        it = cache.emplace(key, std::make_unique<IconvHandle>(to, from)).first;
    }
    // The pointer lives until a later call on this thread clears the cache, so callers use it
    // within one conversion.
    return it->second->valid() ? it->second.get() : nullptr;
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Decodes bytes to UTF-16LE through iconv, calling onBad for each byte it
// can't decode.
template <typename OnBad>
std::u16string Decode(const IconvHandle& h, std::string_view bytes, OnBad onBad) {
    std::u16string out;
    out.reserve(bytes.size());
    h.reset();
    char16_t buf[1024];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outp = reinterpret_cast<char*>(buf);
        size_t outLeft = sizeof(buf);
        // iconv advances in, inLeft, outp and outLeft; whatever it produced before stopping is
        // appended, even on error.
        size_t r = iconv(h.get(), &in, &inLeft, &outp, &outLeft);
        out.append(buf, (sizeof(buf) - outLeft) / sizeof(char16_t));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means buf is full: the loop goes on with a fresh buffer from the same
            // input position.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence): skip one byte.
            out.push_back(onBad(static_cast<unsigned char>(*in)));
            // onBad receives the skipped byte; callers either map it to U+FFFD or keep its value,
            // e.g. 0x81 becoming U+0081.
            ++in;
            --inLeft;
            h.reset();
        }
    }
    return out;
}

// `lost`, when given, is set when some character had no bytes in the charset.
std::string Encode(const IconvHandle& h, std::u16string_view text, bool keepLowControls,
                   bool* lost = nullptr) {
    std::string out;
    out.reserve(text.size());
    h.reset();
    char buf[4096];
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(char16_t);
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof(buf);
        size_t r = iconv(h.get(), &in, &inLeft, &outp, &outLeft);
        out.append(buf, sizeof(buf) - outLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            char16_t c = *reinterpret_cast<char16_t*>(in);
            size_t skip = sizeof(char16_t);
            // inLeft >= 4 checks only that a second unit remains; a high surrogate at the very end
            // skips just its two bytes.
            if (c >= 0xD800 && c <= 0xDBFF && inLeft >= 4)
                skip = 4; // a whole surrogate pair is one unmappable character
            // Every unmappable character sets lost. With keepLowControls, U+0080 to U+009F go out
            // as that byte, e.g. U+0081 as 0x81; anything else becomes '?'.
            if (lost)
                *lost = true;
            // Undefined bytes were decoded as the character of the same value.
            out.push_back(keepLowControls && c >= 0x80 && c <= 0x9F ? static_cast<char>(c) : '?');
            in += skip;
            inLeft -= skip;
            h.reset();
        }
    }
    return out;
}

bool IsAscii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Latin-1 reading: byte 0xE9 becomes U+00E9.
std::u16string Widened(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return out;
}

// Asks iconv itself, so that a code page that moves even one ASCII byte
// (an EBCDIC one, or a seven-bit national variant) keeps going through it.
bool ReadsAsciiAsItself(const std::string& codePage) {
    const IconvHandle* h = Handle("UTF-16LE", codePage);
    if (!h)
        return true; // AnsiToWide then widens every byte anyway
    // All 128 ASCII bytes are decoded and compared with their plain widening; any moved or
    // replaced byte makes the result false.
    std::string ascii(128, '\0');
    for (size_t i = 0; i < ascii.size(); ++i)
        ascii[i] = static_cast<char>(i);
    return Decode(*h, ascii, [](unsigned char) { return u'\uFFFD'; }) == Widened(ascii);
}

} // namespace

bool SetCodePage(const std::string& name) {
    std::string upper = UpperAscii(name);
    iconv_t cd = iconv_open("UTF-16LE", upper.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    g_codePage = upper;
    // Recomputed for each page, since AnsiToWide's shortcut relies on it.
    g_asciiSame = ReadsAsciiAsItself(upper);
    return true;
}

const std::string& CodePage() {
    return g_codePage;
}

std::string CodePageForLanguage(std::string_view tag) {
    std::string lang;
    // Takes the language part of a tag such as "ru_RU.UTF-8" or "pt-BR": everything before the
    // first _, -, . or @, lowercased, e.g. "ru".
    for (char c : tag) {
        if (c == '_' || c == '-' || c == '.' || c == '@')
            break;
        lang.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    static const std::map<std::string, std::string> table = {
        {"ru", "WINDOWS-1251"}, {"uk", "WINDOWS-1251"}, {"be", "WINDOWS-1251"},
        {"bg", "WINDOWS-1251"}, {"sr", "WINDOWS-1251"}, {"mk", "WINDOWS-1251"},
        {"cs", "WINDOWS-1250"}, {"pl", "WINDOWS-1250"}, {"hu", "WINDOWS-1250"},
        {"sk", "WINDOWS-1250"}, {"sl", "WINDOWS-1250"}, {"hr", "WINDOWS-1250"},
        {"ro", "WINDOWS-1250"}, {"el", "WINDOWS-1253"}, {"tr", "WINDOWS-1254"},
        {"he", "WINDOWS-1255"}, {"ar", "WINDOWS-1256"}, {"et", "WINDOWS-1257"},
        {"lt", "WINDOWS-1257"}, {"lv", "WINDOWS-1257"}, {"vi", "WINDOWS-1258"},
    };
    auto it = table.find(lang);
    // Any language not listed, "C" and "POSIX" included, gets the default page.
    return it != table.end() ? it->second : "WINDOWS-1252";
}

std::string DefaultCodePageForLocale() {
    // LC_ALL wins over LC_CTYPE, which wins over LANG; empty values are skipped.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return CodePageForLanguage(v);
    }
    return "WINDOWS-1252";
}

std::u16string AnsiToWide(std::string_view bytes) {
    if (bytes.empty())
        return {};
    // The shortcut needs both a page that reads ASCII as itself and every byte below 0x80.
    if (g_asciiSame && IsAscii(bytes))
        return Widened(bytes);
    const IconvHandle* h = Handle("UTF-16LE", g_codePage);
    if (!h)
        return Widened(bytes);
    // Undecodable bytes keep their value as a character, which WideToAnsi turns back into the same
    // byte for 0x80 to 0x9F.
    return Decode(*h, bytes, [](unsigned char b) { return static_cast<char16_t>(b); });
}

std::string WideToAnsi(std::u16string_view text) {
    if (text.empty())
        return {};
    const IconvHandle* h = Handle(g_codePage, "UTF-16LE");
    if (!h) {
        std::string out;
        // Without a descriptor each unit below 0x100 becomes its own byte, the inverse of Widened;
        // others become '?'.
        for (char16_t c : text)
            out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        return out;
    }
    return Encode(*h, text, true);
}

std::u16string Utf8ToWide(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    auto cont = [&](size_t k) {
        return k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c < 0xE0 && cont(i + 1)) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
            // Overlong forms and encoded surrogates become U+FFFD but still consume their three
            // bytes.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
        } else if (c >= 0xF0 && c < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
            // Only leads up to 0xF4 get here; overlong values or values above U+10FFFF become
            // U+FFFD.
            if (cp < 0x10000 || cp > 0x10FFFF)
                cp = 0xFFFD;
        } else {
            // An invalid lead, a stray continuation byte or a truncated sequence costs one byte;
            // the bytes after it are tried as new starts.
            cp = 0xFFFD;
            len = 1;
        }
        i += len;
        // Split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D =
        // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string WideToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate joins a following low one into one code point; any unpaired surrogate
        // is written as U+FFFD, EF BF BD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool CharsetToWide(std::string_view bytes, std::string_view charset, std::u16string& out) {
    out.clear();
    std::string cs = UpperAscii(charset);
    if (cs == "UTF-8" || cs == "UTF8") {
        out = Utf8ToWide(bytes);
        return true;
    }
    const IconvHandle* h = Handle("UTF-16LE", cs);
    if (!h)
        return false;
    out = Decode(*h, bytes, [](unsigned char) { return char16_t(0xFFFD); });
    return true;
}

std::u16string DeclaredCharsetToWide(std::string_view bytes, std::string_view charset) {
    // Strips outer spaces and quotes and everything from '*' on: " \"iso-8859-1*en\"" becomes
    // ISO-8859-1.
    while (!charset.empty() && (charset.front() == ' ' || charset.front() == '"'))
        charset.remove_prefix(1);
    charset = charset.substr(0, charset.find('*'));
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == '"'))
        charset.remove_suffix(1);
    const std::string cs = UpperAscii(charset);
    // An empty or ASCII charset name, or empty input, goes through the program's code page.
    if (cs.empty() || cs == "US-ASCII" || cs == "ASCII" || bytes.empty())
        return AnsiToWide(bytes);
    const IconvHandle* h = Handle("UTF-16LE", cs);
    // An unknown charset also falls back to the code page rather than failing.
    if (!h)
        return AnsiToWide(bytes);
    return Decode(*h, bytes, [](unsigned char b) { return static_cast<char16_t>(b); });
}

bool WideToCharset(std::u16string_view text, std::string_view charset, std::string& out) {
    out.clear();
    std::string cs = UpperAscii(charset);
    if (cs == "UTF-8" || cs == "UTF8") {
        out = WideToUtf8(text);
        return true;
    }
    const IconvHandle* h = Handle(cs, "UTF-16LE");
    if (!h)
        return false;
    out = Encode(*h, text, false);
    return true;
}

bool WideToCharsetExact(std::u16string_view text, std::string_view charset, std::string& out) {
    out.clear();
    std::string cs = UpperAscii(charset);
    if (cs == "UTF-8" || cs == "UTF8") {
        out = WideToUtf8(text);
        return true;
    }
    const IconvHandle* h = Handle(cs, "UTF-16LE");
    if (!h)
        return false;
    bool lost = false;
    out = Encode(*h, text, false, &lost);
    // Any lost character discards the whole result: out is empty and false is returned.
    if (lost)
        out.clear();
    return !lost;
}
