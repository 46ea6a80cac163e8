#pragma once
// The yes/no question of a numbered message.

#include "ui/MessageDialog.h"

class QLabel;
class TMyButton;

class TConfirmationForm : public TMessageDialog {
    Q_OBJECT
public:
    TConfirmationForm();

    // True when the user answered Yes. Main thread only.
    bool Ask(int MessageNumber, int Kind, QWidget* Owner);
    bool AskText(const QString& caption, const QString& text, QWidget* owner, int kind);

    QLabel* Txt;
    TMyButton* YesBtn;
    TMyButton* NoBtn;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
