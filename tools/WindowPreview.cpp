// Shows one of the program's windows as the running program would, with the
// Data and UserData folders beside this program file, and prints what the
// user answered. Used by scripts/screenshots.sh.
//
//   ostrel_window_preview password <position> <P|I|S>
//       the password prompt for the account at that position of the table;
//       prints "ok" or "cancelled".

#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/LanguageFile.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string window = argc > 1 ? argv[1] : "";
    if (window != "password" || argc != 4 || std::string(argv[3]).size() != 1) {
        std::fprintf(stderr, "usage: %s password <position> <P|I|S>\n", argv[0]);
        return 2;
    }
    InitAppPaths();
    ApplyCodePageSetting();
    OpenLanguageFile(DataDir + u"/language.ini");
    LoadAccounts();
    CreateDialogs();
    int rc = 0;
    {
        TPasswordForm form;
        const bool ok = form.AskPassword(std::atoi(argv[2]), argv[3][0]);
        std::printf("%s\n", ok ? "ok" : "cancelled");
        rc = ok ? 0 : 1;
    }
    DestroyDialogs();
    CloseLanguageFile();
    return rc;
}
