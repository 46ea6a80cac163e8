/*
 * Opens a Qt save dialog that remembers the last folder chosen, and turns the language files'
 * pipe-separated filters into Qt's form.
 */
#include "reading/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

QString& LastFolder() {
    // Kept for this run only and used on the main thread; empty until a first save, and while
    // empty the home folder is used.
    static QString folder;
    return folder;
}

} // namespace

QString AskSaveFileName(QWidget* owner, const TSaveFileRequest& request) {
    QFileDialog dialog(owner, request.Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.Filter);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    dialog.setDirectory(LastFolder().isEmpty() ? QDir::homePath() : LastFolder());
    dialog.selectFile(request.SuggestedName);
    // Empty both when the user cancels and when the dialog is accepted with no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    LastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString QtFileFilter(const QString& filter) {
    const QStringList items = filter.split(u'|');
    QStringList out;
    // Items go in pairs and an odd last one is dropped: "Text|*.txt;*.log|All|*.*" gives "Text
    // (*.txt *.log);;All (*.*)".
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        const QString description = items[i].trimmed();
        const QString patterns = items[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString shown = u'(' + patterns + u')';
        if (description.endsWith(shown))
            out << description;
        else if (description.isEmpty())
            out << shown;
        else
            out << description + u' ' + shown;
    }
    return out.join(QStringLiteral(";;"));
}
