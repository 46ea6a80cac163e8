#pragma once
// What the configuration windows' tests share: a program folder with the
// shipped language file and a settings.ini of their own, the tray menu as
// LoadAccounts drives it, answering the numbered dialogs and the write
// failure notice, and a file size limit that makes writes fail.

#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "core/MemIniFileW.h"
#include "support/FileSizeLimit.h"
#include "support/TestHelpers.h"
#include "ui/CaptionLabel.h"
#include "ui/ConfirmationForm.h"
#include "ui/Dialogs.h"
#include "ui/InformationForm.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>
#include <cstdlib>
#include <functional>

// Stored passwords take the coded form: no test reaches a keyring.
inline void WithoutSessionBus() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-config-tests", 1);
}

class MenuRecorder : public AccountMenuHook {
public:
    void ClearAccountItems() override { captions.clear(); }
    void AddAccountItem(int, const std::u16string& caption, int) override {
        captions.push_back(caption);
    }
    void SetAccountMenuState(bool, bool) override {}
    std::vector<std::u16string> captions;
};

// A program folder: the shipped language file, UserData with settings.ini
// holding `settings` (UTF-8 with its mark), the accounts loaded, windows-1252,
// and XDG_CONFIG_HOME in it.
struct ProgramFolder {
    TempDir dir;
    ScopedCodePage codePage{"windows-1252"};
    // The desktop's autostart folder of the settings window lies here too,
    // never in the real home.
    ScopedEnv configHome{"XDG_CONFIG_HOME", (dir / "config").string()};
    MenuRecorder menu;
    std::u16string savedUserData = UserDataDir;

    explicit ProgramFolder(const std::string& settings = std::string()) {
        UserDataDir = dir.wide() + u"/UserData";
        std::filesystem::create_directories(dir / "UserData");
        if (!settings.empty())
            WriteFileBytes(SettingsPath(), "\xEF\xBB\xBF" + settings);
        AccountTable.clear();
        SetAccountMenuHook(&menu);
        LoadAccounts();
    }
    ~ProgramFolder() {
        SetAccountMenuHook(nullptr);
        AccountTable.clear();
        UserDataDir = savedUserData;
    }
    std::filesystem::path SettingsPath() const { return dir / "UserData" / "settings.ini"; }
    std::u16string Read(const std::u16string& section, const std::u16string& key) const {
        TMemIniFileW ini(SettingsFileName());
        return ini.ReadString(section, key, u"<missing>");
    }
};

// The caption message n shows.
inline QString MessageCaption(int n) {
    return QStringLiteral("      ") +
           QString::fromStdU16String(
               Lang(u"Dialogs", QString::number(n).toStdU16String() + u"Capt", u"Information"));
}

// While it lives: answers every information dialog with OK and every
// question with answerYes, recording their captions in order, and closes the
// notice of a failed write, recording its text.
class InformRecorder : public QObject {
public:
    InformRecorder() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this]() {
            if (InformationForm && InformationForm->isVisible()) {
                captions.append(InformationForm->Capt()->text());
                InformationForm->accept();
            }
            if (ConfirmationForm && ConfirmationForm->isVisible()) {
                questions.append(ConfirmationForm->Capt()->text());
                if (answerYes)
                    ConfirmationForm->accept();
                else
                    ConfirmationForm->reject();
            }
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                failures.append(box->text());
                box->close();
            }
        });
        timer_.start();
    }
    QStringList captions;
    QStringList questions;
    QStringList failures;
    bool answerYes = false;

private:
    QTimer timer_;
};

// Opens the shipped language file and creates the dialogs for a test class.
inline void OpenConfigTestProgram() {
    WithoutSessionBus();
    OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
    CreateDialogs();
}
inline void CloseConfigTestProgram() {
    DestroyDialogs();
    CloseLanguageFile();
}
