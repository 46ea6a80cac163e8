// The table from failures to notes and reasons, the reasons of the user's own
// files, the log's lines and its rotation, and the tray's summary.

#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "online/CheckLog.h"
#include "online/CheckSummary.h"
#include "online/FailureNotes.h"
#include "online/IncomingStore.h"
#include "online/LocalFailure.h"
#include "online/UidFile.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Opens the language file for a scope so the reason and note texts can be looked up, and closes it
// when the scope ends.
struct ScopedLanguageFile {
    ScopedLanguageFile() { OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string())); }
    ~ScopedLanguageFile() { CloseLanguageFile(); }
};

// Cancelled is taken as the last kind. The loops below step from 0 up to it, so they need kinds
// numbered without gaps.
constexpr int kLastKind = static_cast<int>(TFailureKind::Cancelled);

// Each row gives the note for mail, feed and send. A send always gets 16, the storage kinds get
// kStorageNote for mail and feed, and NotAFeed gets 4 for a feed but 5 for mail.
TEST(FailureTable, NotesKeepTheirNumbersPerWork) {
    struct Row {
        TFailureKind kind;
        int32_t mail, feed, send;
    };
    const Row rows[] = {
        {TFailureKind::LoginRefused, 5, 3, 16},
        {TFailureKind::CertificateUntrusted, 5, 3, 16},
        {TFailureKind::TimedOut, 5, 3, 16},
        {TFailureKind::ConnectionRefused, 5, 3, 16},
        {TFailureKind::HttpStatus, 5, 3, 16},
        {TFailureKind::NotAFeed, 5, 4, 16},
        {TFailureKind::RecipientRefused, 5, 3, 16},
        {TFailureKind::DiskFull, kStorageNote, kStorageNote, 16},
        {TFailureKind::NotAFolder, kStorageNote, kStorageNote, 16},
        {TFailureKind::NotAFile, kStorageNote, kStorageNote, 16},
        {TFailureKind::FileError, kStorageNote, kStorageNote, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(FailureKindName(r.kind));
        EXPECT_EQ(FailureNote(r.kind, TFailedWork::Mail), r.mail);
        EXPECT_EQ(FailureNote(r.kind, TFailedWork::Feed), r.feed);
        EXPECT_EQ(FailureNote(r.kind, TFailedWork::Send), r.send);
    }
}

TEST(FailureTable, EveryKindHasItsWordsAndEveryNoteItsText) {
    ScopedLanguageFile language;
    // For every kind: the key is the kind's name, except None, which maps to "Unknown". The reason
    // text is never empty, and each note number it can lead to has a caption and a text under
    // Dialogs.
    for (int k = 0; k <= kLastKind; ++k) {
        const auto kind = static_cast<TFailureKind>(k);
        SCOPED_TRACE(FailureKindName(kind));
        EXPECT_EQ(ReasonKey(kind), Utf8ToWide(FailureKindName(kind)) == u"None"
                                       ? std::u16string(u"Unknown")
                                       : Utf8ToWide(FailureKindName(kind)));
        // The fields are in the order kind, subject, number, detail, the same order the log test
        // fills them in.
        EXPECT_FALSE(ReasonText(TFailure{kind, "host", 7, {}}).empty());
        for (TFailedWork work : {TFailedWork::Mail, TFailedWork::Feed, TFailedWork::Send}) {
            // For example, note 16 must have the keys 16Txt and 16Capt.
            const std::u16string n = Utf8ToWide(std::to_string(FailureNote(kind, work)));
            EXPECT_FALSE(Lang(u"Dialogs", n + u"Txt").empty());
            EXPECT_FALSE(Lang(u"Dialogs", n + u"Capt").empty());
        }
    }
}

// Subject and number go into the text only where the kind uses them. ConnectionRefused shows the
// host but not the port, and LoginRefused has neither.
TEST(FailureTable, ReasonsNameTheirSubjectAndNumber) {
    ScopedLanguageFile language;
    struct Row {
        TFailure failure;
        std::u16string text;
    };
    const Row rows[] = {
        {{TFailureKind::CertificateUntrusted, "mail.example.org"},
         u"certificate not trusted for mail.example.org"},
        {{TFailureKind::TimedOut, "mail.example.org", 60}, u"timed out after 60 s"},
        {{TFailureKind::HttpStatus, "example.org", 404}, u"HTTP status 404"},
        {{TFailureKind::LoginRefused}, u"the server refused the password"},
        {{TFailureKind::NotAFeed}, u"not a feed"},
        {{TFailureKind::ConnectionRefused, "127.0.0.1", 110}, u"connection refused by 127.0.0.1"},
        {{TFailureKind::NotAFolder, "/u/Incoming"}, u"/u/Incoming is a file, not a folder"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ReasonText(r.failure), r.text) << FailureKindName(r.failure.Kind);
}

// The last argument is the room left. 1ull << 40 passes as plenty and 4096 as full, so the same
// message gives FileError in one case and DiskFull in the other.
TEST(LocalFailure, TheFilesSayWhatWentWrong) {
    TempDir dir;
    const std::u16string user = dir.wide();
    // Plenty of room and nothing odd: the file named in the message.
    TFailure f = LocalFailure(user, 7, "Unable to write to /x/Headers.dat", 1ull << 40);
    EXPECT_EQ(f.Kind, TFailureKind::FileError);
    EXPECT_EQ(f.Subject, "/x/Headers.dat");
    EXPECT_EQ(f.Detail, "Unable to write to /x/Headers.dat");
    // No room left.
    EXPECT_EQ(LocalFailure(user, 7, "Unable to write to /x/1.msg", 4096).Kind,
              TFailureKind::DiskFull);
    // A UID file that is a folder.
    std::filesystem::create_directory(WideToUtf8(UidFileName(user, 7)));
    // Once the UID file of account 7 is a folder, the message no longer decides the subject: the
    // UID file's path does.
    f = LocalFailure(user, 7, "Unable to read it: not a regular file", 1ull << 40);
    EXPECT_EQ(f.Kind, TFailureKind::NotAFile);
    EXPECT_EQ(f.Subject, WideToUtf8(UidFileName(user, 7)));
    // An Incoming that is a file comes first.
    WriteFileBytes(dir / "Incoming", "x");
    // The UID folder from before is still there, so NotAFolder here shows that Incoming is checked
    // first.
    f = LocalFailure(user, 7, "Unable to write to it", 1ull << 40);
    EXPECT_EQ(f.Kind, TFailureKind::NotAFolder);
    EXPECT_EQ(f.Subject, WideToUtf8(IncomingDir(user)));
}

// A good check gives the timestamp, the work, the quoted name, the protocol, "ok", the count and
// the duration to one decimal: 1234 ms becomes 1.2 s.
TEST(CheckLog, OneLinePerEntryWithoutControlCharacters) {
    TLogEntry ok{"2026-12-15 19:40:02", "check", u"Work", "POP3"};
    ok.Count = 3;
    ok.Duration = std::chrono::milliseconds(1234);
    EXPECT_EQ(LogLine(ok), "2026-12-15 19:40:02 check \"Work\" POP3: ok, 3 new, 1.2 s");

    // The newline in the name becomes one space, "Evil name". In the detail each of \r and \n
    // becomes a space, so the forged line stays on the same line in parentheses. 50 ms is written
    // as 0.1 s.
    TLogEntry failed{"2026-12-15 19:40:02", "check", u"Evil\nname", "IMAP"};
    failed.Count = 0;
    failed.Duration = std::chrono::milliseconds(50);
    failed.Failure = {TFailureKind::LoginRefused, {}, 0, "LOGIN: NO [AUTH]\r\nforged line"};
    failed.Reason = u"the server refused the password";
    EXPECT_EQ(LogLine(failed),
              "2026-12-15 19:40:02 check \"Evil name\" IMAP: failed, 0 new, 0.1 s, reason "
              "LoginRefused \"the server refused the password\" (LOGIN: NO [AUTH]  forged line)");

    // A 1000-character detail is cut so the whole line stays under 500 bytes.
    TLogEntry longDetail = failed;
    longDetail.Failure.Detail = std::string(1000, 'x');
    EXPECT_LT(LogLine(longDetail).size(), 500u);
}

// Writes past the bound twice over, then checks that a single older file exists, both files are
// within kMaxLogBytes and the log can be read and written only by its owner.
TEST(CheckLog, StaysBelowItsBoundWithOneOlderFile) {
    TempDir dir;
    TCheckLog log(dir.wide());
    TLogEntry entry{"2026-12-15 19:40:02", "check", std::u16string(200, u'a'), "POP3"};
    entry.Count = 1;
    // Bounded: enough lines to pass the bound twice over.
    const std::size_t lines = 2 * kMaxLogBytes / LogLine(entry).size() + 10;
    for (std::size_t i = 0; i < lines; ++i)
        log.Write(entry);
    const auto size = std::filesystem::file_size(dir / "ostrel.log");
    const auto older = std::filesystem::file_size(dir / "ostrel.log.1");
    EXPECT_LE(size, kMaxLogBytes);
    EXPECT_LE(older, kMaxLogBytes);
    // The older file must be within two lines (each plus its newline) of the bound, so rotation
    // happens only when the next line would not fit.
    EXPECT_GT(older, kMaxLogBytes - 2 * (LogLine(entry).size() + 1));
    EXPECT_FALSE(std::filesystem::exists(dir / "ostrel.log.2"));
    EXPECT_EQ(std::filesystem::status(dir / "ostrel.log").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// With nothing checked the tooltip is the title alone. Each event gives the account number, the
// name, the new count and the failure.
TEST(CheckSummary, ListsEachFailedAccountUntilItSucceeds) {
    ScopedLanguageFile language;
    TCheckSummary summary;
    EXPECT_EQ(summary.ToolTip(u"Ostrel", {}), u"Ostrel");
    summary.AccountChecked({2, u"Feed", 0, {TFailureKind::HttpStatus, "h", 500}});
    summary.AccountChecked({1, u"Mail", 3, {}});
    // CheckEnded adds the "Last check at" line with the count and the time exactly as given.
    summary.CheckEnded(3, u"19:40");
    EXPECT_EQ(summary.ToolTip(u"Ostrel", {}),
              u"Ostrel\nLast check at 19:40: 3 new\nFeed: HTTP status 500");
    // An account that is gone is not listed.
    EXPECT_EQ(summary.ToolTip(u"Ostrel", [](int32_t n) { return n != 2; }),
              u"Ostrel\nLast check at 19:40: 3 new");
    // A later success of account 2 removes its line.
    summary.AccountChecked({2, u"Feed", 1, {}});
    EXPECT_EQ(summary.ToolTip(u"Ostrel", {}), u"Ostrel\nLast check at 19:40: 3 new");
}

// Fetches, replies and deletions each keep their own last failure line, and only a later success
// of the same work for the same account clears it.
TEST(CheckSummary, TheLastFailedFetchDeletionAndReplyStayUntilThatWorkSucceeds) {
    ScopedLanguageFile language;
    TCheckSummary summary;
    summary.CheckEnded(0, u"19:40");
    const TFailure refused{TFailureKind::LoginRefused};
    summary.ActionDone({TTaskKind::Send, 3, u"Work", refused});
    summary.ActionDone({TTaskKind::Get, 4, u"Home", {TFailureKind::ClosedByServer}});
    summary.ActionDone({TTaskKind::Get, 3, u"Work", refused});
    const std::u16string head = u"Ostrel\nLast check at 19:40: 0 new";
    const std::u16string fetch =
        u"\nMessage not fetched \u2014 Work: the server refused the password";
    const std::u16string send = u"\nReply not sent \u2014 Work: the server refused the password";
    // The last failure of a kind replaces the one before it.
    EXPECT_EQ(summary.ToolTip(u"Ostrel", {}), head + fetch + send);
    // Hiding account 3 leaves only the head, since Home's failed fetch was replaced by Work's.
    EXPECT_EQ(summary.ToolTip(u"Ostrel", [](int32_t n) { return n != 3; }), head);
    // Neither a check nor the work of another account clears a line.
    summary.AccountChecked({3, u"Work", 0, {}});
    summary.ActionDone({TTaskKind::Send, 4, u"Home", {}});
    summary.ActionDone({TTaskKind::Delete, 3, u"Work", {}});
    EXPECT_EQ(summary.ToolTip(u"Ostrel", {}), head + fetch + send);
    // Only a successful send of the same account 3 clears the reply line.
    summary.ActionDone({TTaskKind::Send, 3, u"Work", {}});
    EXPECT_EQ(summary.ToolTip(u"Ostrel", {}), head + fetch);
    // A failed deletion adds its line, and the following successful Get clears the fetch line,
    // leaving the head and the deletion line.
    summary.ActionDone({TTaskKind::Delete, 3, u"Work", {TFailureKind::TimedOut, "h", 30}});
    summary.ActionDone({TTaskKind::Get, 3, u"Work", {}});
    EXPECT_EQ(summary.ToolTip(u"Ostrel", {}),
              head + u"\nNot deleted on the server \u2014 Work: timed out after 30 s");
}

// 13 failed accounts: 10 are listed and the remaining 3 are counted. The title line, then 10
// account lines and one "+3 more" line give 11 newlines, and there is no "Last check" line because
// CheckEnded is never called.
TEST(CheckSummary, ManyFailuresAreCountedPastTheListed) {
    ScopedLanguageFile language;
    TCheckSummary summary;
    for (int32_t n = 1; n <= 13; ++n)
        summary.AccountChecked({n, u"A", 0, {TFailureKind::TimedOut, "h", 30}});
    const std::u16string tip = summary.ToolTip(u"Ostrel", {});
    EXPECT_NE(tip.find(u"\n+3 more accounts failed"), std::u16string::npos);
    EXPECT_EQ(std::count(tip.begin(), tip.end(), u'\n'), 11);
}

} // namespace
