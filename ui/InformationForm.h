#pragma once
// The one-button notice of a numbered message.

#include "ui/MessageDialog.h"

class QLabel;
class TMyButton;

class TInformationForm : public TMessageDialog {
    Q_OBJECT
public:
    TInformationForm();

    // Returns when the dialog is closed. Main thread only.
    void Inform(int MessageNumber, int Kind, QWidget* Owner);
    void InformText(const QString& caption, const QString& text, QWidget* owner, int kind);

    QLabel* Txt;
    TMyButton* OKBtn;
};
