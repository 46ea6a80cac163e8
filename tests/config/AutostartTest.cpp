// The autostart entry: where it goes, and an Exec line that starts exactly
// the program file, whatever its path holds, as the desktop's own validator
// and its quoting rules read it.
#include "config/Autostart.h"

#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"

#include <QProcess>
#include <QtTest>

namespace {

// The program path as a desktop reads it back from the Exec value: the
// string value's escapes undone, then the one quoted argument unquoted.
std::string ExecPath(const std::string& entry) {
    const auto start = entry.find("\nExec=") + 6;
    const std::string value = entry.substr(start, entry.find('\n', start) - start);
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\')
            ++i;
        else if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%')
            ++i;
        unescaped += value[i];
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"')
        return "<not one quoted argument: " + unescaped + ">";
    std::string path;
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
        if (unescaped[i] == '\\')
            ++i;
        path += unescaped[i];
    }
    return path;
}

} // namespace

class AutostartTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void entryPath() {
        TempDir home;
        ScopedEnv h("HOME", home.path().string());
        {
            ScopedEnv x("XDG_CONFIG_HOME", (home / "cfg").string());
            QCOMPARE(AutostartEntryPath(),
                     (home / "cfg" / "autostart" / "io.github.ostrel.Ostrel.desktop").string());
        }
        // Unset or relative, it counts as not given.
        for (const std::optional<std::string>& value :
             {std::optional<std::string>(), std::optional<std::string>("relative/cfg")}) {
            ScopedEnv x("XDG_CONFIG_HOME", value);
            QCOMPARE(AutostartEntryPath(),
                     (home / ".config" / "autostart" / "io.github.ostrel.Ostrel.desktop").string());
        }
    }

    void execStartsThatFile_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/ostrel";
        QTest::newRow("spaces") << "/home/anna/My Programs/ostrel";
        QTest::newRow("shell characters") << "/opt/o$HOME/`id`/\"q\"/back\\slash/ostrel";
        QTest::newRow("field code") << "/opt/100%u/ostrel";
        QTest::newRow("not ASCII") << "/home/анна/ostrel";
    }
    void execStartsThatFile() {
        QFETCH(QString, program);
        const std::string entry = AutostartEntryText(program.toStdString());
        QCOMPARE(QString::fromStdString(ExecPath(entry)), program);
        TempDir dir;
        WriteFileBytes(dir / "io.github.ostrel.Ostrel.desktop", entry);
        QProcess validate;
        validate.start(
            QStringLiteral("desktop-file-validate"),
            {QString::fromStdString((dir / "io.github.ostrel.Ostrel.desktop").string())});
        QVERIFY2(validate.waitForFinished(30000), "desktop-file-validate did not run");
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        QVERIFY2(validate.exitCode() == 0 && !said.contains("error"), said.constData());
    }

    void writeAndRemove() {
        TempDir home;
        ScopedEnv x("XDG_CONFIG_HOME", (home / "cfg").string());
        QVERIFY(!AutostartEnabled());
        DisableAutostart(); // nothing there: no error
        EnableAutostart("/usr/bin/ostrel");
        QVERIFY(AutostartEnabled());
        QCOMPARE(ReadFileBytes(AutostartEntryPath()), AutostartEntryText("/usr/bin/ostrel"));
        DisableAutostart();
        QVERIFY(!AutostartEnabled());
        QVERIFY(!std::filesystem::exists(AutostartEntryPath()));
        // A file where the folder of entries should be: told, not ignored.
        std::filesystem::remove(home / "cfg" / "autostart");
        WriteFileBytes(home / "cfg" / "autostart", "x");
        QVERIFY_THROWS_EXCEPTION(std::system_error, EnableAutostart("/usr/bin/ostrel"));
    }
};

QTEST_MAIN(AutostartTest)
#include "AutostartTest.moc"
