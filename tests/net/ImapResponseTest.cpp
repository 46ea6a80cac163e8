// Taking IMAP responses apart: statuses, untagged data, values, FETCH and
// LIST replies, and reading responses with their literals off a stream.

#include "net/ImapResponse.h"
#include "net/NetError.h"
#include "support/FakeLineStream.h"

#include <gtest/gtest.h>

namespace {

// A compact picture of a value sequence: atoms bare, strings in <>, NIL, lists in ().
std::string Show(const std::vector<TImapValue>& values) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty())
            out += ' ';
        switch (v.kind) {
        case TImapValue::Atom:
            out += v.text;
            break;
        case TImapValue::String:
            out += "<" + v.text + ">";
            break;
        case TImapValue::Nil:
            out += "NIL";
            break;
        case TImapValue::List:
            out += "(" + Show(v.items) + ")";
            break;
        }
    }
    return out;
}

struct TValuesCase {
    const char* name;
    std::string text;
    std::string shown; // "!" when the text is refused
};

TEST(ImapResponse, Values) {
    const TValuesCase cases[] = {
        {"atoms_and_numbers", "UID 12 RFC822.SIZE 300", "UID 12 RFC822.SIZE 300"},
        {"nested_lists", "(a (b c) ())", "(a (b c) ())"},
        {"quoted_with_escapes", R"("a \"b\" \\c")", R"(<a "b" \c>)"},
        {"nil_any_case", "NIL nil Nil", "NIL NIL NIL"},
        {"literal", "x {5}\r\nab\r\nc y", "x <ab\r\nc> y"},
        {"literal_plus", "{3+}\r\nabc", "<abc>"},
        {"empty_literal", "{0}\r\n", "<>"},
        {"section_with_spaces", "BODY[HEADER.FIELDS (FROM TO)] {2}\r\nab",
         "BODY[HEADER.FIELDS (FROM TO)] <ab>"},
        {"flags", R"((\Seen \Deleted \*))", R"((\Seen \Deleted \*))"},
        {"unclosed_list", "(a b", "!"},
        {"stray_close", "a)", "!"},
        {"unterminated_quote", "\"abc", "!"},
        {"literal_longer_than_the_rest", "{10}\r\nabc", "!"},
        {"literal_without_line_end", "{3}abc", "!"},
        {"literal_length_not_a_number", "{1x}\r\na", "!"},
        {"unclosed_section", "BODY[HEADER", "!"},
        {"deep_nesting", std::string(40, '(') + std::string(40, ')'), "!"},
    };
    for (const auto& c : cases) {
        const auto values = ParseImapValues(c.text);
        EXPECT_EQ(values ? Show(*values) : std::string("!"), c.shown) << c.name;
    }
}

struct TResponseCase {
    const char* name;
    std::string raw;
    std::string shown; // kind|tag|status|code|text|number|name|values, or "!"
};

std::string ShowResponse(const std::optional<TImapResponse>& r) {
    if (!r)
        return "!";
    const char* kinds[] = {"untagged", "tagged", "continuation"};
    return std::string(kinds[r->kind]) + "|" + r->tag + "|" + r->status + "|" + r->code + "|" +
           r->text + "|" + (r->number ? std::to_string(*r->number) : "") + "|" + r->name + "|" +
           (r->valuesOk ? Show(r->values) : "!");
}

TEST(ImapResponse, Responses) {
    const TResponseCase cases[] = {
        {"greeting_with_code", "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n",
         "untagged||OK|CAPABILITY IMAP4rev1 STARTTLS|ready|||"},
        {"preauth", "* PREAUTH hi\r\n", "untagged||PREAUTH||hi|||"},
        {"bye_lower_case", "* bye going\r\n", "untagged||BYE||going|||"},
        {"tagged_ok", "C7 OK [READ-WRITE] done\r\n", "tagged|C7|OK|READ-WRITE|done|||"},
        {"tagged_no_without_text", "C7 NO\r\n", "tagged|C7|NO|||||"},
        {"tagged_other_word", "C7 MAYBE\r\n", "!"},
        {"continuation", "+ go ahead\r\n", "continuation||||go ahead|||"},
        {"exists", "* 12 EXISTS\r\n", "untagged|||||12|EXISTS|"},
        {"fetch", "* 3 FETCH (UID 9)\r\n", "untagged|||||3|FETCH|(UID 9)"},
        {"capability", "* CAPABILITY IMAP4rev1 UIDPLUS\r\n",
         "untagged||||||CAPABILITY|IMAP4rev1 UIDPLUS"},
        {"unreadable_data", "* LIST (\\Noselect \"/\" x\r\n", "untagged||||||LIST|!"},
        {"empty", "", "!"},
        {"star_only", "*\r\n", "!"},
        {"number_only", "* 5\r\n", "!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowResponse(ParseImapResponse(c.raw)), c.shown) << c.name;
}

std::string ShowFetch(const std::string& raw) {
    const auto r = ParseImapResponse(raw);
    const auto f = r ? ImapFetchOf(*r) : std::nullopt;
    if (!f)
        return "!";
    return std::to_string(f->number) + " uid=" + (f->uid ? std::to_string(*f->uid) : "-") +
           " size=" + (f->size ? std::to_string(*f->size) : "-") +
           " header=" + (f->header ? "<" + *f->header + ">" : "-") +
           " body=" + (f->body ? "<" + *f->body + ">" : "-");
}

TEST(ImapResponse, FetchReplies) {
    const TResponseCase cases[] = {
        {"uid_only", "* 1 FETCH (UID 10)\r\n", "1 uid=10 size=- header=- body=-"},
        {"any_order_with_flags",
         "* 2 FETCH (RFC822.SIZE 55 FLAGS (\\Seen) RFC822.HEADER {4}\r\nA: b UID 7)\r\n",
         "2 uid=7 size=55 header=<A: b> body=-"},
        {"body_header_section", "* 2 FETCH (UID 7 BODY[HEADER] {3}\r\nh\r\n)\r\n",
         "2 uid=7 size=- header=<h\r\n> body=-"},
        {"body", "* 2 FETCH (UID 7 BODY[] \"x\")\r\n", "2 uid=7 size=- header=- body=<x>"},
        {"nil_header", "* 2 FETCH (UID 7 RFC822.HEADER NIL)\r\n", "2 uid=7 size=- header=- body=-"},
        {"bad_uid_and_size_ignored", "* 2 FETCH (UID x RFC822.SIZE -1 UID 0)\r\n",
         "2 uid=- size=- header=- body=-"},
        {"size_past_a_tebibyte", "* 2 FETCH (RFC822.SIZE 1099511627777)\r\n",
         "2 uid=- size=- header=- body=-"},
        {"odd_items", "* 2 FETCH (UID)\r\n", "!"},
        {"key_not_an_atom", "* 2 FETCH (\"UID\" 5)\r\n", "!"},
        {"no_list", "* 2 FETCH UID 5\r\n", "!"},
        {"no_number", "* FETCH (UID 5)\r\n", "!"},
        {"not_fetch", "* 2 EXISTS\r\n", "!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowFetch(c.raw), c.shown) << c.name;
}

TEST(ImapResponse, ListReplies) {
    const TResponseCase cases[] = {
        {"atom_name", "* LIST (\\HasNoChildren) \"/\" INBOX\r\n", "INBOX / sel"},
        {"noselect", "* LIST (\\NoSelect) \".\" \"A\"\r\n", "A . nosel"},
        {"nonexistent", "* LIST (\\NonExistent) \".\" \"A\"\r\n", "A . nosel"},
        {"nil_delimiter", "* LIST () NIL \"Flat\"\r\n", "Flat NIL sel"},
        {"literal_name", "* LIST () \"/\" {3}\r\na b\r\n", "a b / sel"},
        {"two_char_delimiter", "* LIST () \"//\" A\r\n", "!"},
        {"empty_name", "* LIST () \"/\" \"\"\r\n", "!"},
        {"missing_name", "* LIST () \"/\"\r\n", "!"},
        {"flag_not_an_atom", "* LIST (\"x\") \"/\" A\r\n", "!"},
    };
    for (const auto& c : cases) {
        const auto r = ParseImapResponse(c.raw);
        const auto e = r ? ImapListEntryOf(*r) : std::nullopt;
        const std::string shown = e ? e->name + " " +
                                          (e->delimiter ? std::string(1, *e->delimiter) : "NIL") +
                                          (e->selectable ? " sel" : " nosel")
                                    : "!";
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

struct TReadCase {
    const char* name;
    std::string bytes;
    std::string raw; // "ENetError:<kind>" for a failure
    TImapReadLimits limits{};
};

TEST(ImapResponse, ReadingWithLiterals) {
    TImapReadLimits small;
    small.maxLiteral = 4;
    TImapReadLimits fewLiterals;
    fewLiterals.maxLiterals = 1;
    const TReadCase cases[] = {
        {"plain_line", "* 1 EXISTS\r\nnext\r\n", "* 1 EXISTS\r\n"},
        {"literal_with_line_ends_inside",
         "* 1 FETCH (UID 3 RFC822.HEADER {9}\r\nA: b\r\n\r\n\n)\r\n",
         "* 1 FETCH (UID 3 RFC822.HEADER {9}\r\nA: b\r\n\r\n\n)\r\n"},
        {"bare_lf_line_end", "* 1 FETCH (X {2}\nab)\n", "* 1 FETCH (X {2}\r\nab)\r\n"},
        {"two_literals", "* LIST () {1}\r\n/ {2}\r\nab\r\n", "* LIST () {1}\r\n/ {2}\r\nab\r\n"},
        {"literal_over_the_limit", "* 1 FETCH (X {5}\r\nabcde)\r\n", "ENetError:too long", small},
        {"too_many_literals", "* X {1}\r\na {1}\r\nb\r\n", "ENetError:too long", fewLiterals},
        {"huge_length", "* X {99999999999999999999999}\r\n", "ENetError:bad reply"},
        {"literal_cut_off", "* X {10}\r\nabc", "ENetError:closed by peer"},
        {"braces_without_number_are_text", "* OK see {here}\r\n", "* OK see {here}\r\n"},
    };
    for (const auto& c : cases) {
        for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
            std::vector<TFakeChunk> chunks;
            if (cut == 0)
                chunks.push_back({c.bytes, false});
            else
                for (std::size_t i = 0; i < c.bytes.size(); i += cut)
                    chunks.push_back({c.bytes.substr(i, cut), false});
            TFakeLineStream stream(chunks);
            std::string got;
            try {
                got = ReadImapResponse(stream, c.limits);
            } catch (const ENetError& e) {
                got = std::string("ENetError:") + NetErrorKindName(e.Kind());
            }
            EXPECT_EQ(got, c.raw) << c.name << " cut " << cut;
        }
    }
}

} // namespace
