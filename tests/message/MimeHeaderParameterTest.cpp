/*
 * Checks HeaderValueBase, which returns the part of a header value before its parameters, and
 * FindHeaderParameter, which looks up one parameter by name and returns its value and, for the
 * extended form, its charset. Each table row gives a whole header value and the expected outcome.
 */
#include "message/MimeHeaderParameter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The base ends at the first ';' outside double quotes and is trimmed of spaces. It keeps its case
// and any quotes, and an empty base comes back as empty text.
TEST(MimeHeaderParameter, Base) {
    struct Case {
        std::string value, base;
    } cases[] = {
        {"attachment; filename=a.txt", "attachment"},
        {"  Inline  ;x=1", "Inline"},
        {"text/plain", "text/plain"},
        {"\"odd;value\"; a=b", "\"odd;value\""},
        {"", ""},
        {";filename=a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeaderValueBase(c.value), c.base) << c.value;
}

// Names match without regard to case but in full, so filenames and xname are skipped. The first of
// two plain duplicates wins. An unquoted value runs up to ';' with its spaces, and a quoted value
// drops its backslash escapes. A name with no '=' is not found, while one with an empty value is.
TEST(MimeHeaderParameter, Find) {
    struct Case {
        std::string value, name;
        std::optional<std::string> found;   // nullopt: no such parameter
        std::optional<std::string> charset; // set for the RFC 2231 form
    } cases[] = {
        {"attachment; filename=a.txt", "filename", "a.txt", std::nullopt},
        {"attachment; FileName=\"a b.txt\"", "filename", "a b.txt", std::nullopt},
        {"attachment; filename = \"q\\\"uote\\\\.txt\" ", "filename", "q\"uote\\.txt",
         std::nullopt},
        {"attachment; filename=my file.pdf; size=3", "filename", "my file.pdf", std::nullopt},
        {"attachment; filename=\"x;y.txt\"; size=3", "filename", "x;y.txt", std::nullopt},
        {"attachment; filename=\"unterminated", "filename", "unterminated", std::nullopt},
        {"attachment; filename=\"=?utf-8?B?0J8=?=\"", "filename", "=?utf-8?B?0J8=?=", std::nullopt},
        {"attachment; filename=", "filename", "", std::nullopt},
        {"attachment; filename", "filename", std::nullopt, std::nullopt},
        {"attachment; filenames=a", "filename", std::nullopt, std::nullopt},
        {"attachment", "filename", std::nullopt, std::nullopt},
        {"image/png; name=a.png", "name", "a.png", std::nullopt},
        {"image/png; xname=a.png; name=b.png", "name", "b.png", std::nullopt},
        {"image/png; name=a.png; name=b.png", "name", "a.png", std::nullopt},
        // RFC 2231: charset'language'%xx, continuations, and precedence.
        {"attachment; filename*=UTF-8''%D0%9F.txt", "filename", "\xD0\x9F.txt", "UTF-8"},
        {"attachment; filename*=koi8-r'ru'%F0", "filename", "\xF0", "koi8-r"},
        {"attachment; filename*=''plain%20name", "filename", "plain name", ""},
        {"attachment; filename*=no-quotes%41", "filename", "no-quotesA", ""},
        {"attachment; filename*=utf-8''bad%zz%4", "filename", "bad%zz%4", "utf-8"},
        {"attachment; filename=old.txt; filename*=utf-8''new.txt", "filename", "new.txt", "utf-8"},
        {"attachment; filename*0*=utf-8''%D0%94; filename*1=\"a b\"; filename*2*=%41", "filename",
         "\xD0\x94"
         "a bA",
         "utf-8"},
        {"attachment; filename*1=\"tail\"; filename*0=\"head-\"", "filename", "head-tail",
         std::nullopt},
        {"attachment; filename*0=\"a\"; filename*2=\"c\"", "filename", "a", std::nullopt},
        {"attachment; filename*1=\"b\"; filename=plain", "filename", "plain", std::nullopt},
        {"attachment; filename*0=\"a\"; filename*9999=\"far\"", "filename", "a", std::nullopt},
        {"attachment; filename*x=\"a\"", "filename", std::nullopt, std::nullopt},
    };
    // In the extended form the value is percent-decoded, bad escapes stay as written, and the
    // charset is empty when the quote marks are absent. The extended form beats a plain one.
    // Continuations join in index order and stop at the first gap. A charset is reported only when
    // an encoded segment is present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto p = FindHeaderParameter(c.value, c.name);
        // ASSERT ends the whole test on a found/not-found mismatch, so the dereferences below run
        // only when both sides agree.
        ASSERT_EQ(p.has_value(), c.found.has_value());
        if (!p)
            continue;
        EXPECT_EQ(p->Value, *c.found);
        EXPECT_EQ(p->Charset, c.charset);
    }
}
