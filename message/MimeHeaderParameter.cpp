/*
 * Reads MIME header values of the form "base; name=value; ...". HeaderValueBase returns the part
 * before the first unquoted ";", and FindHeaderParameter looks up one parameter. ForEachParameter
 * splits out each parameter and passes it to a visitor, which sorts matches into a plain value, an
 * RFC 2231 extended value (name*) and numbered sections (name*N, name*N*). For each form the first
 * occurrence wins. The extended value ranks first, then the sections, then the plain value.
 */
#include "message/MimeHeaderParameter.h"
#include "message/HexDigit.h"

#include <map>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// %xx escapes of the RFC 2231 form; a "%" without two hex digits stays.
std::string PercentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A "%" needs two more characters after it, so a trailing "%4" or a "%zz" is kept as it
        // is.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexDigitValue(s[i + 1]), lo = HexDigitValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

struct RawParameter {
    std::string_view name;
    std::string value;
    bool quoted = false;
};

// Splits "base; a=1; b="x;y"; c=..." into its parameters. Unquoted values run
// to the next ";" (some mailers write file names with spaces unquoted); an
// unterminated quoted string runs to the end.
template <typename Visit> void ForEachParameter(std::string_view value, Visit visit) {
    std::size_t i = 0;
    bool inQuotes = false;
    // Skips the base value. A backslash inside quotes hides the next character, so \" does not end
    // the quoted part.
    for (; i < value.size(); ++i) {
        if (value[i] == '"')
            inQuotes = !inQuotes;
        else if (value[i] == '\\' && inQuotes)
            ++i;
        else if (value[i] == ';' && !inQuotes)
            break;
    }
    while (i < value.size()) {
        ++i; // the ";"
        std::size_t nameStart = i;
        while (i < value.size() && value[i] != '=' && value[i] != ';')
            ++i;
        RawParameter p;
        p.name = Trim(value.substr(nameStart, i - nameStart));
        // For "; inline;" no visit is made; the ++i at the top of the loop then steps over the
        // ";".
        if (i >= value.size() || value[i] == ';')
            continue; // a name without a value
        ++i;          // the "="
        while (i < value.size() && IsBlank(value[i]))
            ++i;
        if (i < value.size() && value[i] == '"') {
            p.quoted = true;
            ++i;
            while (i < value.size() && value[i] != '"') {
                // A backslash takes the next character literally; a lone backslash at the very end
                // is kept.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                p.value.push_back(value[i]);
                ++i;
            }
            if (i < value.size())
                ++i; // the closing quote
            while (i < value.size() && value[i] != ';')
                ++i; // anything after the quoted string is ignored
        } else {
            std::size_t start = i;
            while (i < value.size() && value[i] != ';')
                ++i;
            p.value = std::string(Trim(value.substr(start, i - start)));
        }
        visit(p);
    }
}

// Continuation numbers beyond this are ignored: no real name needs them and
// they must not make the result grow without bound.
constexpr int MaxSection = 999;

} // namespace

// For example, "attachment ; filename=a" gives "attachment".
std::string HeaderValueBase(std::string_view value) {
    bool inQuotes = false;
    std::size_t i = 0;
    for (; i < value.size(); ++i) {
        if (value[i] == '"')
            inQuotes = !inQuotes;
        else if (value[i] == ';' && !inQuotes)
            break;
    }
    return std::string(Trim(value.substr(0, i)));
}

std::optional<TMimeHeaderParameter> FindHeaderParameter(std::string_view value,
                                                        std::string_view name) {
    std::optional<std::string> plain;
    std::optional<TMimeHeaderParameter> extended; // name*=charset'lang'text
    struct Section {
        std::string text;
        bool encoded = false;
    };
    std::map<int, Section> sections; // name*N= and name*N*=

    ForEachParameter(value, [&](const RawParameter& p) {
        // Names compare without regard to case, so "Filename*0" matches "filename"; the rest of
        // the name decides which form applies.
        if (p.name.size() < name.size() || !SameNoCase(p.name.substr(0, name.size()), name))
            return;
        std::string_view rest = p.name.substr(name.size());
        if (rest.empty()) {
            if (!plain)
                plain = p.value;
            return;
        }
        if (rest.front() != '*')
            return; // another parameter that only starts with the name
        rest.remove_prefix(1);
        if (rest.empty()) {
            // Only the first name*= counts; any later one returns without changing it.
            if (!extended)
                extended = TMimeHeaderParameter{};
            else
                return;
            std::string_view v = p.value;
            std::size_t q1 = v.find('\''), q2 = std::string_view::npos;
            if (q1 != std::string_view::npos)
                q2 = v.find('\'', q1 + 1);
            // For "utf-8'en'%41b", Charset is "utf-8" and Value is "Ab", and the language part is
            // dropped. A Charset that is set but empty marks an encoded value with no declared
            // charset.
            if (q2 == std::string_view::npos) {
                // No charset'language' prefix: keep the bytes as they are.
                extended->Charset = std::string();
                extended->Value = PercentDecoded(v);
            } else {
                extended->Charset = std::string(v.substr(0, q1));
                extended->Value = PercentDecoded(v.substr(q2 + 1));
            }
            return;
        }
        bool encoded = false;
        if (rest.back() == '*') {
            encoded = true;
            rest.remove_suffix(1);
        }
        // Takes 1 to 3 digits, so "name*1000" never reaches the range check, and "name**" leaves
        // rest empty.
        if (rest.empty() || rest.size() > 3)
            return;
        int n = 0;
        for (char c : rest) {
            if (c < '0' || c > '9')
                return;
            n = n * 10 + (c - '0');
        }
        // A repeated section number keeps its first section.
        if (n > MaxSection || sections.count(n))
            return;
        sections[n] = Section{p.value, encoded};
    });

    if (extended)
        return extended;
    // Sections count only when section 0 exists; std::map visits them in ascending order.
    if (!sections.empty() && sections.begin()->first == 0) {
        TMimeHeaderParameter result;
        int expected = 0;
        for (auto& [n, section] : sections) {
            // For example, sections 0, 1 and 3 join 0 and 1 only.
            if (n != expected++)
                break; // a gap ends the name
            std::string_view text = section.text;
            // Only section 0 may carry the charset'language' prefix; later encoded sections are
            // percent-decoded as they stand.
            if (n == 0 && section.encoded) {
                std::size_t q1 = text.find('\''), q2 = std::string_view::npos;
                if (q1 != std::string_view::npos)
                    q2 = text.find('\'', q1 + 1);
                if (q2 != std::string_view::npos) {
                    result.Charset = std::string(text.substr(0, q1));
                    text.remove_prefix(q2 + 1);
                }
            }
            result.Value += section.encoded ? PercentDecoded(text) : std::string(text);
        }
        // An encoded first section without a prefix still marks the result as encoded, with an
        // empty Charset.
        if (sections.begin()->second.encoded && !result.Charset)
            result.Charset = std::string();
        return result;
    }
    // A plain value comes back with an absent Charset, unlike every encoded form.
    if (plain)
        return TMimeHeaderParameter{*plain, std::nullopt};
    return std::nullopt;
}
