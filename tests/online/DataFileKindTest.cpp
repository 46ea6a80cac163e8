// A data file replaced by something that is no regular file (a FIFO, as
// anyone with access to the folder can make) must not hold the worker: the
// check of that account ends with an error and the task goes on.

#include "FakePop3Server.h"
#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "online/CheckPOP3.h"
#include "online/IncomingStore.h"
#include "online/UidFile.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TEST(DataFileKind, FifoInPlaceOfTheUidFileDoesNotHoldTheCheck) {
    ScopedCodePage cp("windows-1252");
    FakePop3Server server({}, {{"uid-1",
                                "From: Ann <ann@example.org>\r\nSubject: Hi\r\n"
                                "Date: Tue, 05 Mar 2024 14:07:09 +0000\r\n",
                                100}});
    TempDir dir;
    const auto fifo = dir / "UIDs3.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FakeTaskHost host;
    TAcnt a;
    a.Protocol = u"POP3";
    a.POPServer = u"127.0.0.1";
    a.POPPort = server.Port();
    a.POPUser = u"user";
    a.POPPass = u"secret";
    a.AcntNo = 3;
    TWorkerContext ctx;
    ctx.Accounts = {a};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;

    auto check = std::async(std::launch::async, [&] { return CheckPOP3(ctx, 0); });
    const bool ended = check.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) {
        // Let the blocked open go, so that the test can end and report.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    ASSERT_TRUE(ended) << "the check waited on the FIFO";
    try {
        check.get();
        ADD_FAILURE() << "a FIFO was taken for the UID file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("UIDs3.dat"), std::string::npos) << e.what();
    }
    // Nothing recorded, nothing marked seen: the messages stay new.
    EXPECT_FALSE(std::filesystem::exists(dir / "Incoming" / "Headers.dat"));

    // The same for the file's readers and its appender on their own.
    const std::u16string name = Utf8ToWide(fifo.string());
    EXPECT_THROW(ReadUidFile(name), std::runtime_error);
    EXPECT_THROW(TUidFile{name}, std::runtime_error);
}
