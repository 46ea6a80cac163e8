#pragma once
// The save dialog of the viewer's actions, behind a function type so that
// tests answer it without a screen. Main thread only.

#include <QString>
#include <functional>

class QWidget;

struct TSaveFileRequest {
    QString Title;
    // Qt's form: "description (*.ext)" entries separated by ";;".
    QString Filter;
    QString SuggestedName;
    // Added to a typed name that has no extension; empty adds nothing.
    QString DefaultSuffix;
};

// Returns the chosen path, or empty when the user cancelled.
using TSaveFileAsker = std::function<QString(QWidget* owner, const TSaveFileRequest& request)>;

// The real dialog: a save dialog that asks before overwriting, starting in
// the folder used last in this run (the home folder at first).
QString AskSaveFileName(QWidget* owner, const TSaveFileRequest& request);

// The language file's filter form "description|pattern|description|pattern"
// (patterns separated by ";") in Qt's form. A description that already ends
// with its patterns in parentheses is kept as it is.
QString QtFileFilter(const QString& filter);
