// The single-copy socket's fallback folder (used without XDG_RUNTIME_DIR)
// lies in the shared temporary folder, where another user could make it
// first: it is created owner-only and refused when it is not ours alone.

#include "app/InstanceGuard.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"

#include <QtTest>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts the path through its native narrow string.
QString Q(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// lstat reports a link's own mode, not its target's. The mask keeps the permission bits together
// with the setuid, setgid and sticky bits. A failed lstat leaves the zeroed struct, so the result
// is 0.
mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

class InstanceGuardFolderTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    // With umask 022 a plain mkdir would give 0755. Getting 0700 shows the folder's mode is set
    // explicitly and not left to the umask.
    void missingFolderIsCreatedOwnerOnly() {
        TempDir dir;
        ::umask(022);
        const auto folder = dir / "ostrel-0";
        // An empty string means no problem was found.
        QCOMPARE(InstanceGuard::MakePrivateFolder(Q(folder)), QString());
        QVERIFY(std::filesystem::is_directory(folder));
        QCOMPARE(ModeOf(folder), mode_t(0700));
        // And taken again as it is at the next start.
        QCOMPARE(InstanceGuard::MakePrivateFolder(Q(folder)), QString());
    }

    // Each case is too open or has the wrong owner. The message must name the folder, the cause,
    // and XDG_RUNTIME_DIR as the way out. Giving the folder to another uid needs root, so without
    // root that case is skipped.
    void aFolderThatIsNotOursAloneIsRefused() {
        struct Case {
            const char* name;
            mode_t mode;
            uid_t owner; // -1: ours
            const char* says;
        } cases[] = {
            {"open to everybody", 0777, uid_t(-1), "open to other users"},
            {"group may write", 0770, uid_t(-1), "open to other users"},
            {"others may enter", 0701, uid_t(-1), "open to other users"},
            {"another user's", 0700, uid_t(getuid() + 4242), "belongs to another user"},
        };
        for (const auto& c : cases) {
            TempDir dir;
            const auto folder = dir / "ostrel-0";
            std::filesystem::create_directory(folder);
            QCOMPARE(::chmod(folder.c_str(), c.mode), 0);
            if (c.owner != uid_t(-1) && ::chown(folder.c_str(), c.owner, gid_t(-1)) != 0) {
                qInfo("%s: needs root to give the folder away, not tried", c.name);
                continue;
            }
            const QString problem = InstanceGuard::MakePrivateFolder(Q(folder));
            QVERIFY2(problem.contains(Q(folder)), qPrintable(problem));
            QVERIFY2(problem.contains(QLatin1String(c.says)), qPrintable(problem));
            QVERIFY2(problem.contains(QLatin1String("XDG_RUNTIME_DIR")), qPrintable(problem));
        }
    }

    // A link is refused even though its target is a private 0700 folder, and so is a plain file.
    // Either way the path itself must be a folder.
    void aLinkOrAFileInItsPlaceIsRefused() {
        TempDir dir;
        std::filesystem::create_directory(dir / "elsewhere");
        ::chmod((dir / "elsewhere").c_str(), 0700);
        std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "link");
        WriteFileBytes(dir / "file", "x");
        for (const char* name : {"link", "file"}) {
            const QString problem = InstanceGuard::MakePrivateFolder(Q(dir / name));
            QVERIFY2(problem.contains(QLatin1String("is not a folder")), qPrintable(problem));
        }
    }
};

QTEST_MAIN(InstanceGuardFolderTest)
#include "InstanceGuardFolderTest.moc"
