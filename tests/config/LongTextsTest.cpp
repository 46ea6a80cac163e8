#include "config/MailAccountForm.h"
#include "config/RSSAccountForm.h"
#include "config/SettingsForm.h"
#include "core/LanguageFile.h"

#include "ConfigTestSupport.h"
#include "support/QtTestSupport.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <memory>

namespace {

// Texts of languages that run long (German, Russian), and one that is
// longer than any page, for the sentence of the settings window.
const char* const LongLanguage =
    "[Settings]\r\nTitle=Einstellungen\r\nGeneral=Allgemein\r\nAccounts=Konten\r\n"
    "ChkOnTimer1=Automatisch nach neuen Nachrichten und Feed-Einträgen suchen, und zwar alle\r\n"
    "ChkOnTimer2=Minuten (zwischen 3 und 360)\r\n"
    "AddAcnt=Hinzufügen\r\nEditAcnt=Bearbeiten\r\nDelAcnt=Entfernen\r\n"
    "[AcntSet]\r\nTitle=Почтовая учётная запись\r\nAcnt=Учётная запись\r\nPOP=Входящая\r\n"
    "SMTP=Исходящая\r\nAcntName=Имя учётной записи:\r\nFullName=Ваше имя:\r\n"
    "Addr=Адрес электронной почты:\r\nOrg=Организация:\r\nReplyTo=Адрес для ответа:\r\n"
    "AutoCC=Всегда отправлять копию:\r\nAutoBCC=Всегда отправлять скрытую копию:\r\n"
    "Protocol=Протокол:\r\nPOPServer=Сервер POP3 входящей почты:\r\n"
    "POPPort=Порт POP3:\r\nSSL=Использовать защищённое соединение (SSL/TLS)\r\n"
    "User=Имя пользователя:\r\nPass=Пароль:\r\nOnlyNew=Сообщать только о новых письмах\r\n"
    "SMTPServer=Сервер исходящей почты (SMTP):\r\nSMTPPort=Порт SMTP:\r\n"
    "TLS=Использовать защищённое соединение (SSL/TLS)\r\n"
    "Auth=Сервер требует проверки подлинности\r\n"
    "Quote=Цитировать исходное письмо в ответах\r\nSign=Подпись:\r\n"
    "[RSSAcnt]\r\nTitle=RSS-Feed\r\nAcntName=Name des Feeds:\r\nURL=Adresse des Feeds:\r\n"
    "[Buttons]\r\nOK=OK\r\nCancel=Abbrechen\r\nApply=Übernehmen\r\n";

// The text a label or check box shows is all there: it fits its width on
// one line, or wraps within its height.
void VerifyFits(QWidget* w) {
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->objectName()));
    } else if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull()) {
        const int needed = label->wordWrap()
                               ? label->heightForWidth(label->width())
                               : label->fontMetrics().boundingRect(label->text()).height();
        QVERIFY2(needed <= label->height(), qPrintable(label->objectName()));
        if (!label->wordWrap())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName()));
    }
}

// No two controls of a page cover each other (a frame picture and its own
// edit excepted), and each lies inside the page, whose size is the size of
// its stack of pages.
void VerifyPage(QWidget* page, QSize size) {
    QList<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && !w->objectName().isEmpty())
            controls.append(w);
    QVERIFY(controls.size() >= 4);
    for (QWidget* w : controls) {
        QVERIFY2(QRect(QPoint(0, 0), size).contains(w->geometry()), qPrintable(w->objectName()));
        VerifyFits(w);
    }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            const QString a = controls[i]->objectName(), b = controls[j]->objectName();
            if (a + QStringLiteral("Frame") == b || b + QStringLiteral("Frame") == a)
                continue;
            QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                     qPrintable(a + QStringLiteral(" / ") + b));
        }
}

} // namespace

class LongTextsTest : public QObject {
    Q_OBJECT
    TempDir dir;

private slots:
    void initTestCase() {
        WithoutSessionBus();
        WriteFileBytes(dir / "language.ini", std::string("\xEF\xBB\xBF") + LongLanguage);
        OpenLanguageFile(dir.wide() + u"/language.ini");
    }
    void cleanupTestCase() { CloseLanguageFile(); }
    void init() { FailOnUnexpectedWarnings(); }

    void settingsWindow() {
        QTimer timer;
        TSettingsForm form(&timer);
        VerifyPage(form.GeneralPage, form.SettingsWindow->size());
        VerifyPage(form.AccountsPage, form.SettingsWindow->size());
        // The sentence reads in order: box, first text, minutes, second text.
        QVERIFY(form.ChkOnTimerLabel1->x() > form.CheckChkOnTimer->geometry().right());
        QVERIFY(form.EditMinutes->x() > form.ChkOnTimerLabel1->geometry().right());
        QVERIFY(form.ChkOnTimerLabel2->y() > form.EditMinutes->y() ||
                form.ChkOnTimerLabel2->x() > form.EditMinutes->geometry().right());
    }

    void mailEditor() {
        TMailAccountForm form;
        for (QWidget* page : {form.AcntPage, form.POPPage, form.SMTPPage})
            VerifyPage(page, form.SettingsPages->size());
        // Relabelled for IMAP, the server and port labels still fit.
        form.TypeLabel->setText(QStringLiteral("IMAP"));
        form.RelabelProtocol();
        QCOMPARE(form.POPServerLabel->text(), QStringLiteral("Сервер IMAP входящей почты:"));
        VerifyPage(form.POPPage, form.SettingsPages->size());
    }

    void rssEditor() {
        TRSSAccountForm form;
        QList<QWidget*> controls = {form.AcntNameLabel, form.EditAcntName, form.URLLabel,
                                    form.EditURL, form.CheckOnlyNew};
        for (QWidget* w : controls) {
            QVERIFY2(form.rect().contains(w->geometry()), qPrintable(w->objectName()));
            VerifyFits(w);
        }
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY(!controls[i]->geometry().intersects(controls[j]->geometry()));
    }
};

QTEST_MAIN(LongTextsTest)
#include "LongTextsTest.moc"
