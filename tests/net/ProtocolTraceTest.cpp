// The protocol trace never holds a password, in any form it travels in
// (plain, base64 of AUTH LOGIN and AUTH PLAIN, an IMAP literal, a CRAM-MD5
// answer), nor the content of a message; the rest of the dialogue is kept.

#include "net/ProtocolTrace.h"
#include "core/TextUtils.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// One dialogue, written and read through the filter in order: "C: " lines
// the client writes ("C+ " joins the line to the write before it), "S: "
// lines the server sends.
std::vector<std::string> Trace(const std::vector<std::string>& steps) {
    // Client lines that follow one another without a server line are handed to Written as one
    // batch. Each server line flushes the pending batch first, so the filter sees the same order
    // as on the wire.
    TTraceFilter filter;
    std::vector<std::string> out;
    std::vector<std::string> write;
    // Does nothing when no write is pending. The filter may return a different number of lines
    // than it was given; a DATA batch of four content lines comes back as two.
    auto flush = [&] {
        if (write.empty())
            return;
        for (const std::string& l : filter.Written(write))
            out.push_back("C: " + l);
        write.clear();
    };
    for (const std::string& step : steps) {
        if (step.starts_with("C+ ")) {
            write.push_back(step.substr(3));
        } else if (step.starts_with("C: ")) {
            flush();
            write.push_back(step.substr(3));
        } else {
            flush();
            if (const auto shown = filter.Read(step.substr(3)))
                out.push_back("S: " + *shown);
        }
    }
    // Flushes client lines left at the end of the steps.
    flush();
    return out;
}

// Joins the lines with newlines, so a single find checks every line of a trace for a secret.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

const std::string kPassword = "Tr0ub4dor&3";

// Every form in which the password could leave the client.
std::vector<std::string> PasswordForms() {
    return {kPassword, Base64Encode(kPassword), Base64Encode(std::string("\0ann\0", 5) + kPassword),
            Base64Encode("ann " + std::string(32, 'f'))};
}

TEST(ProtocolTrace, LoginArgumentsAndSaslAnswersAreMasked) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> expected;
    };
    // The same value as the last password form, sent as the CRAM-MD5 answer.
    const std::string cram = Base64Encode("ann " + std::string(32, 'f'));
    // Login arguments collapse to "***", and so does each client line that answers a 334 or "+"
    // challenge. Server lines and later commands are kept as they are. The last case shows a 535
    // ending the masking, so QUIT appears in full.
    const Case cases[] = {
        {"POP3 USER and PASS",
         {"S: +OK ready", "C: USER ann", "S: +OK", "C: PASS " + kPassword, "S: +OK logged in",
          "C: STAT", "S: +OK 0 0"},
         {"S: +OK ready", "C: USER ann", "S: +OK", "C: PASS ***", "S: +OK logged in", "C: STAT",
          "S: +OK 0 0"}},
        {"IMAP LOGIN with quoted strings",
         {"S: * OK ready", "C: C1 LOGIN \"ann\" \"" + kPassword + "\"", "S: C1 OK done",
          "C: C2 LIST \"\" \"*\""},
         {"S: * OK ready", "C: C1 LOGIN ***", "S: C1 OK done", "C: C2 LIST \"\" \"*\""}},
        {"IMAP LOGIN with literals",
         {"C: C1 LOGIN {3}", "S: + go", "C: ann {11}", "S: + go", "C: " + kPassword,
          "S: C1 OK done", "C: C2 LOGOUT"},
         {"C: C1 LOGIN ***", "S: + go", "C: ***", "S: + go", "C: ***", "S: C1 OK done",
          "C: C2 LOGOUT"}},
        {"SMTP AUTH LOGIN",
         {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: " + Base64Encode("ann"),
          "S: 334 UGFzc3dvcmQ6", "C: " + Base64Encode(kPassword), "S: 235 ok",
          "C: MAIL FROM:<a@b>"},
         {"C: AUTH ***", "S: 334 VXNlcm5hbWU6", "C: ***", "S: 334 UGFzc3dvcmQ6", "C: ***",
          "S: 235 ok", "C: MAIL FROM:<a@b>"}},
        {"SMTP AUTH PLAIN",
         {"C: AUTH PLAIN " + Base64Encode(std::string("\0ann\0", 5) + kPassword), "S: 235 ok",
          "C: QUIT"},
         {"C: AUTH ***", "S: 235 ok", "C: QUIT"}},
        {"SMTP AUTH CRAM-MD5",
         {"C: AUTH CRAM-MD5", "S: 334 PDEyMzQ1QGV4YW1wbGUub3JnPg==", "C: " + cram, "S: 235 ok"},
         {"C: AUTH ***", "S: 334 PDEyMzQ1QGV4YW1wbGUub3JnPg==", "C: ***", "S: 235 ok"}},
        {"IMAP AUTHENTICATE PLAIN",
         {"C: A1 AUTHENTICATE PLAIN", "S: +",
          "C: " + Base64Encode(std::string("\0ann\0", 5) + kPassword), "S: A1 OK done"},
         {"C: A1 AUTHENTICATE ***", "S: +", "C: ***", "S: A1 OK done"}},
        {"a refused login ends the masking",
         {"C: AUTH LOGIN", "S: 535 no", "C: QUIT"},
         {"C: AUTH ***", "S: 535 no", "C: QUIT"}},
    };
    // Two checks per case: the exact masked trace, and the absence of every password form from the
    // joined text.
    for (const Case& c : cases) {
        const std::vector<std::string> traced = Trace(c.steps);
        EXPECT_EQ(traced, c.expected) << c.name;
        for (const std::string& secret : PasswordForms())
            EXPECT_EQ(Joined(traced).find(secret), std::string::npos) << c.name << ": " << secret;
    }
}

// Server lines between a TOP or RETR "+OK" and its ending "." become one summary with their count:
// TOP 1 0's two header lines give "2 lines". The LIST reply and the -ERR between them are kept.
// The replies are matched to the three pipelined commands in order. In DATA, the three content
// lines of one write ("Subject: secret", an empty line, "body") are counted, and the dot is shown
// on its own.
TEST(ProtocolTrace, MessageContentIsOnlyCounted) {
    // POP3 headers of a pipelined batch and a whole message: counted, the
    // status lines and sizes kept.
    EXPECT_EQ(Trace({"C: TOP 1 0", "C+ LIST 1", "C+ TOP 2 0", "S: +OK", "S: Subject: secret",
                     "S: From: x", "S: .", "S: +OK 1 120", "S: -ERR no such message", "C: RETR 3",
                     "S: +OK", "S: body", "S: .", "C: QUIT", "S: +OK"}),
              (std::vector<std::string>{"C: TOP 1 0", "C: LIST 1", "C: TOP 2 0", "S: +OK",
                                        "S: [message content, 2 lines] .", "S: +OK 1 120",
                                        "S: -ERR no such message", "C: RETR 3", "S: +OK",
                                        "S: [message content, 1 lines] .", "C: QUIT", "S: +OK"}));
    // SMTP DATA: one write of the content and its ending dot.
    EXPECT_EQ(Trace({"C: DATA", "S: 354 go", "C: Subject: secret", "C+ ", "C+ body", "C+ .",
                     "S: 250 ok"}),
              (std::vector<std::string>{"C: DATA", "S: 354 go", "C: [message content, 3 lines]",
                                        "C: .", "S: 250 ok"}));
    // A raw read shows only its byte count.
    TTraceFilter filter;
    EXPECT_EQ(filter.ReadBytes(1234), "[1234 bytes]");
}

// A trace file line holds its label and text in one write, after a leading field that ends in a
// space. Masked with perms::all, its mode must be exactly owner read and write: no execute bit,
// and nothing for group or others.
TEST(ProtocolTrace, FileLinesAreWholeAndOwnerOnly) {
    TempDir dir;
    TTraceFile file((dir / "trace.log").string());
    file.Write("POP3 host:110", "C: USER ann");
    const std::string text = ReadFileBytes(dir / "trace.log");
    EXPECT_NE(text.find(" POP3 host:110 C: USER ann\n"), std::string::npos) << text;
    EXPECT_EQ(std::filesystem::status(dir / "trace.log").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
