#pragma once
// Saving the viewer's message as an .eml file: the stored message file,
// copied unchanged. Main thread only.

#include "reading/SaveFileDialog.h"

#include <QString>
#include <string>

class QWidget;

// Asks for a file name (suggested: the subject made safe as a file name) and
// copies the message file there; a file that is already there is replaced
// only once the copy is complete. Does nothing when the message file is
// missing or the user cancels.
void SaveMessageAs(QWidget* owner, const std::u16string& messageFile, const QString& subject);
// The same with another way of asking (tests).
void SaveMessageAs(QWidget* owner, const std::u16string& messageFile, const QString& subject,
                   const TSaveFileAsker& ask);

// What the save dialog is asked for a message of that subject.
TSaveFileRequest SaveMessageRequest(const QString& subject);
