#pragma once
// What the reading windows' tests share: a program folder with the shipped
// language file and an incoming store of its own, message files written from
// fixtures, and a task queue that records what the windows queue.

#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "message/MimeMessage.h"
#include "online/IncomingStore.h"
#include "online/QueuedReply.h"
#include "reading/ReadingTasks.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/ConfirmationForm.h"
#include "ui/Dialogs.h"

#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

class RecordingTasks : public ReadingTasks {
public:
    struct Get {
        TMailMsgs Msgs;
        int32_t ViewerIndex;
    };
    void AddGetTask(const TMailMsgs& msgs, int32_t viewerIndex) override {
        gets.push_back({msgs, viewerIndex});
    }
    void AddDeleteTask(const TMailMsgs& msgs) override { deletes.push_back(msgs); }
    // The reply as the send task composes it, signature file and all.
    void AddSendTask(int32_t position, const TReplyDraft& reply) override {
        drafts.push_back(reply);
        sends.emplace_back(position, ComposeQueuedReply(reply, UserDataDir));
    }
    std::vector<Get> gets;
    std::vector<TMailMsgs> deletes;
    std::vector<std::pair<int32_t, std::string>> sends;
    std::vector<TReplyDraft> drafts;
};

// A program folder: UserData with its incoming store, windows-1252.
struct ReadingFolder {
    TempDir dir;
    ScopedCodePage codePage{"windows-1252"};
    std::u16string savedUserData = UserDataDir;

    ReadingFolder() {
        UserDataDir = dir.wide() + u"/UserData";
        std::filesystem::create_directories(dir / "UserData" / "Incoming");
    }
    ~ReadingFolder() { UserDataDir = savedUserData; }

    // Writes the message file of record `number`.
    void WriteMessage(int32_t number, const std::string& bytes) const {
        WriteFileBytes(std::filesystem::path(U8(MessageFileName(UserDataDir, number))), bytes);
    }
    void WriteFixture(int32_t number, const std::string& fixture) const {
        WriteMessage(number, ReadFileBytes(SourcePath("tests/fixtures/messages/" + fixture)));
    }
};

inline void OpenReadingTestProgram() {
    OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
    CreateDialogs();
}
inline void CloseReadingTestProgram() {
    DestroyDialogs();
    CloseLanguageFile();
}

inline TMailMsg MailEntry(int32_t number, bool rss = false) {
    TMailMsg m;
    m.Number = number;
    m.Acnt = 1;
    m.From = u"Anna Berg";
    m.Subj = u"Plans for Friday";
    m.Date = u"15.01.2008 10:30:00";
    m.Size = u"2 KB";
    m.UID = u"uid-" + Utf8ToWide(std::to_string(number));
    m.isRSS = rss;
    return m;
}

inline void LoadMessageString(TMimeMessage& message, const std::string& text) {
    message.LoadFromString(text);
}

// Answers the question dialog while it lives, recording its captions.
class QuestionAnswerer : public QObject {
public:
    explicit QuestionAnswerer(bool yes) : yes_(yes) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this]() {
            if (ConfirmationForm && ConfirmationForm->isVisible()) {
                asked.append(ConfirmationForm->Txt->text());
                if (yes_)
                    ConfirmationForm->accept();
                else
                    ConfirmationForm->reject();
            }
        });
        timer_.start();
    }
    QStringList asked;

private:
    bool yes_;
    QTimer timer_;
};
