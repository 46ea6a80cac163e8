#pragma once
// The larger notice of three lines, the last of which may be a web link.

#include "ui/MessageDialog.h"

class QLabel;
class TMyButton;
class TLinkLabel;

class TBigInformationForm : public TMessageDialog {
    Q_OBJECT
public:
    TBigInformationForm();

    // Returns when the dialog is closed. Main thread only.
    void Inform(int MessageNumber, int Kind, QWidget* Owner);
    void InformText(const QString& caption, const QString& line1, const QString& line2,
                    const QString& line3, int kind, QWidget* owner);

    QLabel* Txt1;
    QLabel* Txt2;
    TLinkLabel* Txt3;
    TMyButton* OKBtn;
};
