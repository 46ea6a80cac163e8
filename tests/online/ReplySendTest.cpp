// A quick reply the whole way out: composed as the viewer composes it, sent
// by the send task, and read back from what the recording SMTP server
// received, byte for byte and through Python's e-mail parser. A scripted
// server without 8BITMIME gets the same reply quoted-printable.
#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "message/AnsweredSender.h"
#include "message/ReplyComposer.h"
#include "message/TextLines.h"
#include "online/SendMessage.h"
#include "support/DialogueScript.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <sys/wait.h>

namespace {

// A failed encoding fails the test and returns 0. Tests that set TZ to UTC see these fields
// unchanged in the Date header, as "14:07:09 -0000".
TDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, 0, v));
    return v;
}

// Every header field the composer takes from the account is set, with a Cyrillic name and
// organization, so one reply covers From, Reply-To, Cc, Bcc and Organization.
TAcnt Account(std::uint16_t port) {
    TAcnt a;
    a.AcntNo = 4;
    a.FullName = u"Иван Петров";
    a.Addr = u"ivan@mail.example";
    a.Org = u"Дом";
    a.ReplyTo = u"replies@mail.example";
    a.AutoCC = u"boss@mail.example";
    a.AutoBCC = u"Archive <archive@mail.example>";
    a.SMTPServer = u"127.0.0.1";
    a.SMTPPort = port;
    a.SMTPAuth = true;
    a.SMTPUser = u"ann";
    a.SMTPPass = u"secret";
    return a;
}

// The text holds a line that is only ".", which DATA must dot-stuff, along with a euro sign and an
// emoji. The first Thread member becomes In-Reply-To and the list becomes References, as the
// expected headers show. The signature separator "-- " keeps its trailing space.
TReplyDraft Draft(std::uint16_t port) {
    TReplyDraft d;
    d.Account = Account(port);
    d.AnsweredSubject = u"Встреча в пятницу";
    d.AnsweredFrom = SenderMailboxes(u"Anna Berg <anna@example.org>");
    d.Thread = {"<c@x.example>", {"<a@x.example>", "<c@x.example>"}};
    d.Text = u"Да, в пятницу удобно.\n.\nЦена 5 €, 😀";
    d.Signature = std::vector<std::u16string>{u"-- ", u"Иван"};
    d.Date = Utc(2024, 3, 5, 14, 7, 9);
    return d;
}

// AcntIndex 0 picks the single account that each test puts into ctx.Accounts.
TOnlineTask SendTask(std::string text) {
    TOnlineTask t;
    t.Kind = TTaskKind::Send;
    t.AcntIndex = 0;
    t.MsgText = std::move(text);
    return t;
}

// The header is the lines before the first empty one; content with no empty line gives all of its
// lines.
std::vector<std::string> Header(const std::string& content) {
    std::vector<std::string> out;
    for (std::string& line : SplitLines(content)) {
        if (line.empty())
            break;
        out.push_back(std::move(line));
    }
    return out;
}

// What Python's e-mail parser (the modern policy) makes of a message: one
// "name: value" line per header asked for, then the decoded body.
std::string ParsedByPython(const std::string& message) {
    // The message goes to a file in a fresh temporary folder that is removed along with dir, after
    // Python has read it.
    TempDir dir;
    WriteFileBytes(dir / "m.eml", message);
    // For each header asked for, the script prints "-" when it is missing. Then it prints the
    // count of parse defects, then the decoded body.
    const std::string command =
        "/usr/bin/python3 -c '"
        "import sys, email, email.policy\n"
        "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), "
        "policy=email.policy.default)\n"
        "out = []\n"
        "for n in (\"From\", \"To\", \"Cc\", \"Bcc\", \"Reply-To\", \"Organization\", \"Subject\", "
        "\"In-Reply-To\", \"References\", \"Content-Transfer-Encoding\"):\n"
        "    out.append(n + \": \" + str(m.get(n, \"-\")))\n"
        "out.append(\"defects: \" + str(len(m.defects)))\n"
        "out.append(m.get_content())\n"
        "sys.stdout.buffer.write(\"\\n\".join(out).encode(\"utf-8\"))\n"
        "' " +
        (dir / "m.eml").string();
    // pclose, as the deleter, waits for Python when the function returns, and its exit status is
    // dropped. A Python error goes to stderr, so it shows up here only as missing output.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe)
        return "popen failed";
    std::string out;
    char buffer[4096];
    size_t n = 0;
    // fread returns 0 at end of file or on error, which ends the loop; partial reads are appended
    // as they come.
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

// This is Python's reading of Draft's reply. Encoded words come back as typed, and Bcc is "-"
// because the sink never receives that line. The lone "." shows the dot-stuffing was undone on
// receipt.
const char* kParsed = "From: Иван Петров <ivan@mail.example>\n"
                      "To: Anna Berg <anna@example.org>\n"
                      "Cc: boss@mail.example\n"
                      "Bcc: -\n"
                      "Reply-To: replies@mail.example\n"
                      "Organization: Дом\n"
                      "Subject: Re: Встреча в пятницу\n"
                      "In-Reply-To: <c@x.example>\n"
                      "References: <a@x.example> <c@x.example>\n"
                      "Content-Transfer-Encoding: 8bit\n"
                      "defects: 0\n"
                      "Да, в пятницу удобно.\n"
                      ".\n"
                      "Цена 5 €, 😀\n"
                      "\n"
                      "-- \n"
                      "Иван\n"
                      "\n"
                      "\n";

} // namespace

// Cyrillic, the euro sign and an emoji typed under windows-1252, which holds
// none of the Cyrillic letters, arrive as typed.
TEST(ReplySend, ArrivesAtTheSinkAsComposedAndReadsBackInPython) {
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    TSmtpSink sink;
    // The reply is composed once; the received bytes are compared to this very text.
    const std::string text = ComposeReply(Draft(sink.PlainPort()));
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Accounts = {Account(sink.PlainPort())};
    ctx.Connection = MakeConnectionSettings(5, 5, sink.CaFile());
    ctx.Host = &host;
    SendMessage(ctx, SendTask(text));
    // One "note 22 kind 0" report is what every successful send in these tests yields.
    EXPECT_EQ(host.Reports(), std::vector<std::string>{"note 22 kind 0"});

    const std::vector<TSinkMessage> messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const TSinkMessage& m = messages[0];
    EXPECT_EQ(m.sender, "ivan@mail.example");
    // The body carries 8-bit bytes and the sink offers 8BITMIME, so MAIL FROM declares it.
    EXPECT_EQ(m.mailOptions, "BODY=8BITMIME");
    // The envelope holds To, Cc and the AutoBCC address without its display name, in that order.
    EXPECT_EQ(m.recipients, (std::vector<std::string>{"anna@example.org", "boss@mail.example",
                                                      "archive@mail.example"}));
    // Byte for byte the composed text, less its Bcc line.
    std::string withoutBcc = text;
    const std::string bcc = "Bcc: Archive <archive@mail.example>\r\n";
    ASSERT_NE(withoutBcc.find(bcc), std::string::npos);
    // The Bcc line is removed from what is sent, while its address stays among the recipients.
    withoutBcc.erase(withoutBcc.find(bcc), bcc.size());
    EXPECT_EQ(m.content, withoutBcc);

    const std::vector<std::string> header = Header(m.content);
    ASSERT_GE(header.size(), 2u);
    // The Message-ID is new for every composition, so only its start is checked.
    EXPECT_EQ(header[0].rfind("Message-ID: <", 0), 0u);
    const std::vector<std::string> rest(header.begin() + 1, header.end());
    // Non-ASCII name, organization and subject go out as UTF-8 B encoded words. References and
    // Content-Type are folded onto continuation lines.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "Date: Tue, 05 Mar 2024 14:07:09 -0000",
                        "From: =?UTF-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@mail.example>",
                        "Reply-To: replies@mail.example",
                        "To: Anna Berg <anna@example.org>",
                        "Cc: boss@mail.example",
                        "Organization: =?UTF-8?B?0JTQvtC8?=",
                        "Subject: =?UTF-8?B?UmU6INCS0YHRgtGA0LXRh9CwINCyINC/0Y/RgtC90LjRhtGD?=",
                        "In-Reply-To: <c@x.example>",
                        "References: <a@x.example>",
                        " <c@x.example>",
                        "Content-Type: text/plain;",
                        "              charset=\"UTF-8\"",
                        "Content-Transfer-Encoding: 8bit",
                        "MIME-Version: 1.0",
                        "User-Agent: Ostrel v2.0",
                    }));
    EXPECT_EQ(ParsedByPython(m.content), kParsed);
}

// The sink offers 8BITMIME: MAIL FROM says BODY=8BITMIME exactly when the
// reply goes out with 8-bit bytes. Header texts beyond ASCII are encoded
// words, so only the body decides.
TEST(ReplySend, MailFromDeclaresAnEightBitBody) {
    ScopedCodePage cp("windows-1252");
    const struct {
        const char* name;
        std::u16string fullName;
        std::u16string text;
        const char* mailOptions;
    } cases[] = {
        {"plain ASCII reply", u"Ivan Petrov", u"Fine by me.", ""},
        {"Cyrillic name, ASCII body", u"Иван Петров", u"Fine by me.", ""},
        {"Cyrillic body", u"Ivan Petrov", u"Да", "BODY=8BITMIME"},
    };
    TSmtpSink sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One sink serves all cases, so the previous case's message is dropped first.
        sink.Clear();
        TReplyDraft draft = Draft(sink.PlainPort());
        draft.Account.FullName = c.fullName;
        // The organization and signature are removed and the subject is made ASCII, so the body
        // and the full name are the only texts that vary.
        draft.Account.Org.clear();
        draft.AnsweredSubject = u"Friday";
        draft.Text = c.text;
        draft.Signature.reset();
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {draft.Account};
        ctx.Connection = MakeConnectionSettings(5, 5, sink.CaFile());
        ctx.Host = &host;
        SendMessage(ctx, SendTask(ComposeReply(draft)));
        EXPECT_EQ(host.Reports(), std::vector<std::string>{"note 22 kind 0"});
        const std::vector<TSinkMessage> messages = sink.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].sender, "ivan@mail.example");
        EXPECT_EQ(messages[0].mailOptions, c.mailOptions);
        // The body labels itself too (RFC 2045), as Python reads it; a 7-bit
        // body has no label.
        const std::string label = *c.mailOptions ? "8bit" : "-";
        const std::string parsed = ParsedByPython(messages[0].content);
        // Content-Transfer-Encoding is the last header asked for, so its line comes right before
        // the defects line.
        EXPECT_NE(parsed.find("\nContent-Transfer-Encoding: " + label + "\ndefects: 0\n"),
                  std::string::npos)
            << parsed;
    }
}

// Addresses beyond ASCII, from the answered message and from the account's
// settings, never meet the code page: names go as UTF-8 encoded words, a
// domain in its IDNA form to any server; a local part beyond ASCII goes raw
// UTF-8 with SMTPUTF8 to a server that offers it, and to any other server not
// at all: note 16 names the address and nothing is sent.
TEST(ReplySend, InternationalAddressesArriveOrFailClearly) {
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    const struct {
        const char* name;
        bool utf8Sink;
        std::u16string addr;
        std::u16string answeredFrom;
        std::u16string replyTo;
        std::u16string autoCC;
        // What went out, or the address note 16 names when nothing did.
        const char* sender;
        std::vector<std::string> recipients;
        const char* mailOptions;
        const char* parsed; // From, To, Cc and Reply-To as Python reads them
        const char* refused;
    } cases[] = {
        {"domains beyond ASCII go as IDNA to any server",
         false,
         u"ivan@почта.рф",
         u"Анна Берг <anna@пример.рф>",
         u"Ответы <replies@почта.рф>",
         u"Bücher <buch@bücher.example>",
         "ivan@xn--80a1acny.xn--p1ai",
         {"anna@xn--e1afmkfd.xn--p1ai", "buch@xn--bcher-kva.example"},
         "BODY=8BITMIME",
         "From: Иван Петров <ivan@xn--80a1acny.xn--p1ai>\n"
         "To: Анна Берг <anna@xn--e1afmkfd.xn--p1ai>\n"
         "Cc: Bücher <buch@xn--bcher-kva.example>\n"
         "Reply-To: Ответы <replies@xn--80a1acny.xn--p1ai>",
         nullptr},
        {"a local part beyond ASCII goes with SMTPUTF8",
         true,
         u"иван@почта.рф",
         u"Анна <анна@пример.рф>",
         u"",
         u"",
         "иван@xn--80a1acny.xn--p1ai",
         {"анна@xn--e1afmkfd.xn--p1ai"},
         "BODY=8BITMIME SMTPUTF8",
         "From: Иван Петров <иван@xn--80a1acny.xn--p1ai>\n"
         "To: Анна <анна@xn--e1afmkfd.xn--p1ai>\n"
         "Cc: -\n"
         "Reply-To: -",
         nullptr},
        {"a quoted name with a comma is one recipient, read back as such",
         false,
         u"ivan@mail.example",
         u"\"Berg, Anna\" <anna@example.org>",
         u"",
         u"",
         "ivan@mail.example",
         {"anna@example.org"},
         "BODY=8BITMIME",
         "From: Иван Петров <ivan@mail.example>\n"
         "To: \"Berg, Anna\" <anna@example.org>\n"
         "Cc: -\n"
         "Reply-To: -",
         nullptr},
        {"a recipient beyond ASCII without SMTPUTF8 is not sent",
         false,
         u"ivan@mail.example",
         u"Анна <анна@пример.рф>",
         u"",
         u"",
         nullptr,
         {},
         nullptr,
         nullptr,
         "анна@xn--e1afmkfd.xn--p1ai"},
        {"a Reply-To beyond ASCII without SMTPUTF8 is not sent",
         false,
         u"ivan@mail.example",
         u"anna@example.org",
         u"ответ@mail.example",
         u"",
         nullptr,
         {},
         nullptr,
         nullptr,
         "ответ@mail.example"},
    };
    TSmtpSink sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        // Utf8Port is the sink's listener that the SMTPUTF8 case needs; the other cases use
        // PlainPort.
        TReplyDraft draft = Draft(c.utf8Sink ? sink.Utf8Port() : sink.PlainPort());
        draft.Account.Addr = c.addr;
        draft.Account.ReplyTo = c.replyTo;
        draft.Account.AutoCC = c.autoCC;
        // With AutoBCC cleared, the envelope holds only To and Cc, and the content equals the
        // composed text in full.
        draft.Account.AutoBCC.clear();
        // SenderMailboxes parses the answered From, so a quoted name with a comma stays a single
        // mailbox.
        draft.AnsweredFrom = SenderMailboxes(c.answeredFrom);
        const std::string text = ComposeReply(draft);
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {draft.Account};
        ctx.Connection = MakeConnectionSettings(5, 5, sink.CaFile());
        ctx.Host = &host;
        SendMessage(ctx, SendTask(text));
        const std::vector<TSinkMessage> messages = sink.Messages();
        // A refusal gives exactly one "note 16 kind 2" note of kind NonAsciiAddress. Its subject
        // is the address with its domain already in IDNA form, and the sink got nothing; continue
        // skips the success checks.
        if (c.refused) {
            EXPECT_EQ(host.Reports(), std::vector<std::string>{"note 16 kind 2"});
            const std::vector<TNote> notes = host.Notes();
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].Reason.Kind, TFailureKind::NonAsciiAddress);
            EXPECT_EQ(notes[0].Reason.Subject, c.refused);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_EQ(host.Reports(), std::vector<std::string>{"note 22 kind 0"});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].sender, c.sender);
        EXPECT_EQ(messages[0].recipients, c.recipients);
        EXPECT_EQ(messages[0].mailOptions, c.mailOptions);
        EXPECT_EQ(messages[0].content, text);
        const std::string parsed = ParsedByPython(messages[0].content);
        // Trace: the output runs "From…\nTo…\nCc…\nBcc: -\nReply-To: X\nOrganization…". heads
        // keeps everything up to the Bcc line. replyTo starts at "\nReply-To:", and find('\n', 1)
        // cuts it at the end of that line, leaving "\nReply-To: X".
        const std::string heads = parsed.substr(0, parsed.find("\nBcc:"));
        const std::string replyTo = parsed.substr(parsed.find("\nReply-To:"));
        EXPECT_EQ(heads + replyTo.substr(0, replyTo.find('\n', 1)), c.parsed);
        EXPECT_NE(parsed.find("\ndefects: 0\n"), std::string::npos) << parsed;
    }
}

// The window queues the reply without its signature; the send task reads the
// account's signature file from its own folder, at most its first 64 KiB
// of whole lines, and no file is no signature.
TEST(ReplySend, TheSendTaskAddsTheSignatureFile) {
    ScopedCodePage cp("windows-1252");
    using Lines = std::vector<std::u16string>;
    std::string huge;
    Lines cappedLines;
    // "line i\r\n" lines are added until the file reaches 1 MiB. cappedLines keeps each line whose
    // end lies within the first 64 KiB, so only whole lines count.
    for (int i = 0; huge.size() < 1024 * 1024; ++i) {
        const std::string line = "line " + std::to_string(i);
        huge += line + "\r\n";
        if (huge.size() <= 64 * 1024)
            cappedLines.push_back(Utf8ToWide(line));
    }
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::optional<Lines> signature;
    } cases[] = {
        {"no signature file", std::nullopt, std::nullopt},
        {"UTF-8 signature with its mark", "\xEF\xBB\xBF-- \r\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\n",
         Lines{u"-- ", u"Иван"}},
        {"a file of a megabyte: its first 64 KiB of lines", huge, cappedLines},
    };
    TSmtpSink sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        TempDir dir;
        if (c.file)
            WriteFileBytes(dir / "signature4.dat", *c.file);
        TReplyDraft draft = Draft(sink.PlainPort());
        draft.Signature.reset();
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {draft.Account};
        ctx.Connection = MakeConnectionSettings(5, 5, sink.CaFile());
        ctx.Host = &host;
        ctx.UserDataDir = dir.wide();
        TOnlineTask task;
        task.Kind = TTaskKind::Send;
        task.AcntIndex = 0;
        // The task carries the draft rather than composed text, so the send task composes it and
        // adds the signature file itself.
        task.Reply = draft;
        SendMessage(ctx, task);
        EXPECT_EQ(host.Reports(), std::vector<std::string>{"note 22 kind 0"});
        const std::vector<TSinkMessage> messages = sink.Messages();
        ASSERT_EQ(messages.size(), 1u);
        draft.Signature = c.signature;
        const std::string expected = ComposeReply(draft);
        const std::string& got = messages[0].content;
        // Only the parts after the first blank line are compared, because the Message-ID and other
        // headers come from a different composition.
        EXPECT_EQ(got.substr(got.find("\r\n\r\n")), expected.substr(expected.find("\r\n\r\n")));
    }
}

// A server that does not offer 8BITMIME gets the body quoted-printable, and
// it still reads back as typed.
TEST(ReplySend, ServerWithout8BitMimeGetsQuotedPrintable) {
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    // The port is unknown until the scripted server exists; it is set after the server is
    // constructed.
    TReplyDraft draft = Draft(0);
    // No authentication and no Bcc, so the script has no AUTH exchange and just two RCPT lines.
    draft.Account.SMTPAuth = false;
    draft.Account.AutoBCC.clear();
    const std::string text = ComposeReply(draft);
    // The EHLO reply lists PIPELINING but not 8BITMIME, so MAIL FROM carries no BODY parameter.
    std::string script = "S: 220 mail.example\nC: EHLO 127.0.0.1\nS: 250-mail.example\n"
                         "S: 250 PIPELINING\nC: MAIL FROM:<ivan@mail.example>\nS: 250 OK\n"
                         "C: RCPT TO:<anna@example.org>\nS: 250 OK\n"
                         "C: RCPT TO:<boss@mail.example>\nS: 250 OK\nC: DATA\nS: 354 go\n";
    std::string sent;
    std::vector<std::string> lines = SplitLines(text);
    size_t i = 0;
    // The composed header lines are copied both into the script and into the rebuilt message, up
    // to the empty line that ends the header.
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        // The 8-bit label gives way to the quoted-printable one at the end.
        if (lines[i] == "Content-Transfer-Encoding: 8bit")
            continue;
        script += "C: " + lines[i] + "\n";
        sent += lines[i] + "\r\n";
    }
    // A trailing "=" is a soft line break, "--=20" keeps the separator's trailing space, and ".."
    // is the lone dot line, stuffed for DATA.
    const std::vector<std::string> body = {
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "=D0=94=D0=B0, =D0=B2 =D0=BF=D1=8F=D1=82=D0=BD=D0=B8=D1=86=D1=83 =D1=83=D0=",
        "=B4=D0=BE=D0=B1=D0=BD=D0=BE.",
        "..",
        "=D0=A6=D0=B5=D0=BD=D0=B0 5 =E2=82=AC, =F0=9F=98=80",
        "",
        "--=20",
        "=D0=98=D0=B2=D0=B0=D0=BD",
        "",
        "",
    };
    for (const std::string& line : body)
        script += "C: " + line + "\n";
    // The lone "." ends DATA, then QUIT closes the session.
    script += "C: .\nS: 250 queued\nC: QUIT\nS: 221 bye\n";

    TScriptedServer server(script);
    draft.Account.SMTPPort = server.Port();
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Accounts = {draft.Account};
    ctx.Connection = MakeConnectionSettings(5, 5, "");
    ctx.Host = &host;
    // The Message-ID is made anew by every composition: the script takes
    // the one of this text.
    SendMessage(ctx, SendTask(text));
    EXPECT_EQ(host.Reports(), std::vector<std::string>{"note 22 kind 0"});
    const auto mismatches = server.Mismatches();
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    // Every client line of the script was received, in order.
    EXPECT_EQ(server.Received(), ExpectedClientLines(script));

    // Unstuffed, the received lines are a message Python reads as typed.
    std::string received = sent;
    for (const std::string& line : body)
        received += (line == ".." ? "." : line) + "\r\n";
    std::string expected = kParsed;
    const std::string label = "Transfer-Encoding: 8bit";
    // Python reads the same message as in the 8BITMIME test; only the transfer encoding it reports
    // changes.
    expected.replace(expected.find(label), label.size(), "Transfer-Encoding: quoted-printable");
    EXPECT_EQ(ParsedByPython(received), expected);
}
