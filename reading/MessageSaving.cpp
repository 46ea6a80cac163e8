/*
 * Copies the stored message file unchanged to a path the user picks: SaveMessageRequest fills in
 * the dialog's title, filter, suggested name and suffix, and the four-argument SaveMessageAs asks
 * through whichever asker it is given, while the three-argument one passes AskSaveFileName.
 */
#include "reading/MessageSaving.h"

#include "core/FileUtils.h"
#include "ui/LangText.h"

#include <QApplication>
#include <QCursor>

TSaveFileRequest SaveMessageRequest(const QString& subject) {
    TSaveFileRequest request;
    request.Title = LangText(QStringLiteral("ViewMsg"), QStringLiteral("SaveDlg"));
    request.Filter = QtFileFilter(LangText(QStringLiteral("ViewMsg"), QStringLiteral("SaveFilter"),
                                           QStringLiteral("E-Mail files|*.eml")));
    request.SuggestedName = QString::fromStdU16String(SafeFileName(subject.toStdU16String()));
    request.DefaultSuffix = QStringLiteral("eml");
    return request;
}

void SaveMessageAs(QWidget* owner, const std::u16string& messageFile, const QString& subject) {
    SaveMessageAs(owner, messageFile, subject, AskSaveFileName);
}

void SaveMessageAs(QWidget* owner, const std::u16string& messageFile, const QString& subject,
                   const TSaveFileAsker& ask) {
    // A missing asker is treated like a missing file, so nothing is shown or copied.
    if (!FileExistsW(messageFile) || !ask)
        return;
    const QString target = ask(owner, SaveMessageRequest(subject));
    // An empty name from the asker counts as a cancel.
    if (target.isEmpty())
        return;
    // The busy cursor covers the copy only: over the dialog it would make the
    // dialog look stuck.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    CopyFileTo(messageFile, target.toStdU16String());
    QApplication::restoreOverrideCursor();
}
