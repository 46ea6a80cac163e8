#pragma once
// What the message list's tests share: a UserData folder of their own with
// an incoming store written as the checks write it, an account table set
// directly, and a task queue that records what the list queued.

#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "online/IncomingStore.h"
#include "online/QueuedReply.h"
#include "reading/ReadingTasks.h"
#include "support/TestHelpers.h"

#include <filesystem>
#include <string>
#include <vector>

// UserDataDir in a fresh folder, the account table and DefAcntIndex as
// given, windows-1252; everything put back afterwards.
struct StoreFolder {
    TempDir dir;
    ScopedCodePage codePage{"windows-1252"};
    std::u16string savedUserData = UserDataDir;
    TAcnts savedTable = AccountTable;
    int32_t savedDefIndex = DefAcntIndex;

    explicit StoreFolder(TAcnts accounts = {}) {
        UserDataDir = dir.wide() + u"/UserData";
        std::filesystem::create_directories(dir / "UserData");
        AccountTable = std::move(accounts);
        DefAcntIndex = 0;
    }
    ~StoreFolder() {
        AccountTable = savedTable;
        DefAcntIndex = savedDefIndex;
        UserDataDir = savedUserData;
    }
    std::filesystem::path Incoming() const { return dir / "UserData" / "Incoming"; }
    std::filesystem::path Headers() const { return Incoming() / "Headers.dat"; }
    std::u16string HeadersName() const { return HeadersFileName(UserDataDir); }

    // Appends the record as a check does; returns its number.
    int32_t Append(const TMailMsg& record) const {
        ForceIncomingDir(UserDataDir);
        return AppendRecord(UserDataDir, record);
    }
    void WriteMessage(int32_t number) const {
        ForceIncomingDir(UserDataDir);
        WriteMessageFile(UserDataDir, number, "Subject: x\r\n\r\nbody\r\n.\r\n\r\n");
    }
};

inline TAcnt MailAccount(int32_t number, const std::u16string& name, const std::u16string& addr) {
    TAcnt a;
    a.AcntType = 0;
    a.AcntNo = number;
    a.AcntName = name;
    a.Addr = addr;
    return a;
}

inline TAcnt FeedAccount(int32_t number, const std::u16string& name) {
    TAcnt a;
    a.AcntType = 1;
    a.AcntNo = number;
    a.AcntName = name;
    a.URL = u"http://127.0.0.1/feed";
    return a;
}

inline TMailMsg MailRecord(int32_t acnt, const std::u16string& subj) {
    TMailMsg m;
    m.From = u"Ann Example";
    m.Subj = subj;
    m.Date = u"15.12.2026 09:30:00";
    m.Size = u"12 KB";
    m.Acnt = acnt;
    m.UID = u"uid-" + subj;
    return m;
}

inline TMailMsg FeedRecord(int32_t acnt, const std::u16string& title) {
    TMailMsg m = MailRecord(acnt, title);
    m.From = u"The Channel";
    m.BodyPreview = u"The beginning of the item's text";
    m.isRSS = true;
    return m;
}

class RecordingTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs& msgs, int32_t viewerIndex) override {
        gets.push_back(msgs);
        getViewers.push_back(viewerIndex);
    }
    void AddDeleteTask(const TMailMsgs& msgs) override { deletes.push_back(msgs); }
    // The reply as the send task composes it, signature file and all.
    void AddSendTask(int32_t position, const TReplyDraft& reply) override {
        drafts.push_back(reply);
        sends.emplace_back(position, ComposeQueuedReply(reply, UserDataDir));
    }
    std::vector<TMailMsgs> gets;
    std::vector<int32_t> getViewers;
    std::vector<TMailMsgs> deletes;
    std::vector<std::pair<int32_t, std::string>> sends;
    std::vector<TReplyDraft> drafts;
};
