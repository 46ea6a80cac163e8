#pragma once
// The controls the configuration windows share: labels over the window's
// pictures, borderless edits drawn over a frame picture, the small check
// boxes, the picture buttons, and the notice of a failed settings write.

#include <QRect>
#include <QString>
#include <exception>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;
class TMyButton;

QLabel* MakeFormLabel(QWidget* parent, const QString& name, const QString& text,
                      Qt::Alignment alignment = Qt::AlignLeft);
// A borderless edit inside `frame`, over the frame picture (a label named
// name + "Frame").
QLineEdit* MakeFramedEdit(QWidget* parent, const QString& name, QRect frame);
// Only the digits 0 to 9 produce input, at most maxLength of them.
void MakeDigitsOnly(QLineEdit* edit, int maxLength);
// Every character shown as "●".
void MakeMasked(QLineEdit* edit);
QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& text);
// A 98 x 33 picture button.
TMyButton* MakePictureButton(QWidget* parent, const QString& name, const QString& caption,
                             QPoint at);
// The width the longest of the texts needs in the widget's font.
int WidestText(const QWidget* widget, const QStringList& texts);
// Tells the user that settings.ini (or a signature file) could not be
// written: "Unable to write to <file>".
void ShowWriteFailure(QWidget* owner, const std::exception& failure);
