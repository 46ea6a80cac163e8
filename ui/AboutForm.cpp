/*
 * Builds the About window: a 302×217 skinned form whose background is the window skin with the
 * program's symbol and name painted on it. Below the banner sit plain-text lines from the "About"
 * language section and the maker's info, two link labels for the web page and support mail, and an
 * OK button. The form is placed on the screen again each time it is shown. Return, Enter and
 * Escape close it just as the button does.
 */
#include "ui/AboutForm.h"

#include "ui/LangText.h"
#include "ui/LinkLabel.h"
#include "ui/MakerInfo.h"
#include "ui/MessageDialog.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

// Vertical centring is always added to the alignment the caller passes. Plain-text format makes
// any markup in a translated string show as written. The translucent background lets the painted
// banner show through behind the label.
QLabel* Label(QWidget* parent, const QString& name, QRect geometry, Qt::Alignment alignment,
              const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// The program's mark at the top of the About window.
QPixmap AboutBanner(QSize size) {
    // The background is built at the full size passed in, so the symbol at (30,34) and the name in
    // the 190×40 box at (100,36) are placed in window coordinates.
    QPixmap pm = Skin::WindowBackground(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawPixmap(QPoint(30, 34), Skin::NotifySymbol(0));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(52, 101, 164));
    p.drawText(QRect(100, 36, 190, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ostrel"));
    return pm;
}

} // namespace

TAboutForm::TAboutForm() : TSkinnedForm(nullptr, QSize(302, 217)) {
    setObjectName(QStringLiteral("AboutForm"));
    // The banner is built at the form's own size, so it covers the whole window rather than just
    // its top.
    SetBackground(AboutBanner(size()));
    SetTitle(LangText("About", "Title"));
    MakerInfo maker = LoadMakerInfo();
    Line0 = Label(this, QStringLiteral("Line0"), QRect(11, 79, 282, 17), Qt::AlignHCenter,
                  LangText("About", "Lic") + ' ' + LangText("About", "Free"));
    Line1 = Label(this, QStringLiteral("Line1"), QRect(11, 95, 282, 17), Qt::AlignHCenter,
                  LangText("About", "Ver") + QStringLiteral(" 2.0"));
    Line2 =
        Label(this, QStringLiteral("Line2"), QRect(11, 111, 282, 17), Qt::AlignHCenter, maker.Name);
    Line3 = Label(this, QStringLiteral("Line3"), QRect(11, 127, 90, 17), Qt::AlignRight,
                  LangText("About", "Inet"));
    InetLink = new TLinkLabel(this);
    InetLink->setObjectName(QStringLiteral("InetLink"));
    InetLink->setGeometry(108, 127, 151, 17);
    InetLink->setText(maker.WebText);
    // The shown text (WebText) and the opened Target are set separately, so the two can differ.
    InetLink->Target = maker.Web;
    InetLink->SetLink(true);
    Line4 = Label(this, QStringLiteral("Line4"), QRect(11, 143, 90, 17), Qt::AlignRight,
                  LangText("About", "Mail"));
    MailLink = new TLinkLabel(this);
    MailLink->setObjectName(QStringLiteral("MailLink"));
    // Wide enough for a distributor's longer support address.
    MailLink->setGeometry(108, 143, 186, 17);
    MailLink->setText(maker.SupportMail);
    // The mail target comes from SupportMailLink() rather than from the bare SupportMail text
    // shown.
    MailLink->Target = maker.SupportMailLink();
    MailLink->SetLink(true);

    OKBtn = new TMyButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(102, 175, 98, 33);
    // The simple, highlighted and pressed faces are drawn at the button's own 98×33 size, using
    // face indices 0, 1 and 2.
    OKBtn->SetBtnASimple(Skin::ButtonFace(QSize(98, 33), 0));
    OKBtn->SetBtnHiLited(Skin::ButtonFace(QSize(98, 33), 1));
    OKBtn->SetBtnPressed(Skin::ButtonFace(QSize(98, 33), 2));
    OKBtn->SetCaption(LangText("Buttons", "OK"));
    OKBtn->OnClick = [this](TMyButton*, int, int) { close(); };
}

void TAboutForm::showEvent(QShowEvent* e) {
    // Placement is computed from the screen area and the window size before the base class handles
    // the show, so each showing is placed afresh.
    move(ThirdDown(ScreenArea(), size()));
    TSkinnedForm::showEvent(e);
}

// Keys other than these three are dropped and never reach the base class.
void TAboutForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)
        close();
}
