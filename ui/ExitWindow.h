#pragma once
// What the advert and feedback windows shown at exit share: the don't-show
// box with its label centred as a pair, the maker line with its web link, the
// OK button, their placement, and writing the box into settings.ini on close.

#include "ui/SkinnedForm.h"

class QCheckBox;
class QLabel;
class TLinkLabel;
class TMyButton;

class TExitWindow : public TSkinnedForm {
    Q_OBJECT
public:
    // section: the window's section of the language file; settingKey: the
    // key of "Main" written false when the box is ticked.
    TExitWindow(const QString& section, const char16_t* settingKey, int captionHeight);

    QCheckBox* DontShowBox;
    QLabel* DontShowLabel;
    QLabel* CopyRite;
    TLinkLabel* InetLink;
    TMyButton* OKBtn;

    // A label of the window's text column.
    QLabel* AddLine(const QString& name, QRect geometry, Qt::Alignment alignment,
                    bool wordWrap = false);
    // A link label in the window's link look (navy, bold, underlined).
    TLinkLabel* AddLink(const QString& name, QRect geometry, const QString& text,
                        const QString& target, Qt::Alignment alignment = Qt::AlignHCenter);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CenterDontShowPair();
    const char16_t* settingKey_;
};
