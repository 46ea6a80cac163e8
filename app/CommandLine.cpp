#include "app/CommandLine.h"

#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "ui/NewMailSound.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

namespace {

void Print(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tells of new mail (POP3, IMAP) and new feed items (RSS) from the system tray."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption playSound(QString::fromLatin1(NewMailSoundOption + 2));
    playSound.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(playSound);
    // Unknown options are not an error here: Qt takes its own from the same
    // command line once the application object exists.
    parser.parse(arguments);

    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object the parser can't know the program's
        // name, and Qt's own options are listed by Qt's documentation.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("ostrel"));
        Print(text);
        return 0;
    }
    if (parser.isSet(playSound)) {
        // The player started by the running program inherits its descriptors
        // (mail connections, the single-copy socket): none may live on in it.
        close_range(3, ~0U, 0);
        return PlayNewMailSoundAndWait();
    }
    if (parser.isSet(version)) {
        // Where the program finds its data tells a packager at once whether
        // the installed layout is right.
        SetCommandLine(argc, argv);
        const std::u16string data = ProgramDataDirFor(ExtractFileDirW(ParamStrW(0)));
        Print(QStringLiteral("Ostrel %1\nData: %2\n")
                  .arg(QCoreApplication::applicationVersion(), QString::fromStdU16String(data)));
        return 0;
    }
    return std::nullopt;
}
