#pragma once
// The About window: version, licence words and the maker's addresses.

#include "ui/SkinnedForm.h"

class QLabel;
class TLinkLabel;
class TMyButton;

class TAboutForm : public TSkinnedForm {
    Q_OBJECT
public:
    TAboutForm();

    QLabel* Line0;
    QLabel* Line1;
    QLabel* Line2;
    QLabel* Line3;
    TLinkLabel* InetLink;
    QLabel* Line4;
    TLinkLabel* MailLink;
    TMyButton* OKBtn;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
