#include "core/CodePage.h"
#include "message/MyMessage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Every message of the shared fixture folder, whoever wrote it, is read
// without failing, and each list entry it yields has something to show.
TEST(TMyMessage, LoadFromFileReadsEveryFixtureMessage) {
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(SourcePath("tests/fixtures/messages"))) {
        if (entry.path().extension() != ".eml")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        TMyMessage m(true, "Ostrel v2.0");
        m.LoadFromFile(Utf8ToWide(entry.path().string()));
        EXPECT_EQ(m.Loaded, std::filesystem::file_size(entry.path()) > 0) << name;
        for (const TMyMsgAddresses* list : {&m.From, &m.To, &m.Cc, &m.Bcc, &m.ReplyTo})
            for (int i = 0; i < list->Count(); ++i)
                EXPECT_FALSE(list->Items(i).Display.empty()) << name;
    }
    EXPECT_GT(files, 0);
}
