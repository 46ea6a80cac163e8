/*
 * Builds the common body of the exit windows on a skinned form: the constructor lays out the
 * don't-show box and its label, the maker's name and web link, and an OK button, and subclasses
 * add their own lines through AddLine and AddLink. showEvent centres the window on the screen and
 * gives the box focus, so the box's key presses reach eventFilter, which turns Return, Enter and
 * Escape into close. closeEvent writes the box's setting only when the box is ticked.
 */
#include "ui/ExitWindow.h"

#include "core/AppPaths.h"
#include "core/IniFileW.h"
#include "ui/CaptionLabel.h"
#include "ui/LangText.h"
#include "ui/LinkLabel.h"
#include "ui/MakerInfo.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>

TExitWindow::TExitWindow(const QString& section, const char16_t* settingKey, int captionHeight)
    : TSkinnedForm(nullptr, QSize(302, 334), 7, Skin::ExitFaceColor), settingKey_(settingKey) {
    setModal(true);
    SetBackground(Skin::WindowBackground(size(), Skin::ExitFaceColor));
    SetTitle(LangText(section, "Title"));
    Capt()->setFixedHeight(captionHeight);
    MakerInfo maker = LoadMakerInfo();

    DontShowBox = new QCheckBox(this);
    DontShowBox->setObjectName(QStringLiteral("DontShowBox"));
    // The x of 0 is a placeholder; CenterDontShowPair moves the box once the label's text is
    // known.
    DontShowBox->setGeometry(0, 238, 13, 13);
    QPalette pal = DontShowBox->palette();
    pal.setColor(QPalette::Base, QColor::fromRgb(Skin::CheckBoxFaceColor));
    DontShowBox->setPalette(pal);
    DontShowBox->installEventFilter(this);
    // The width of 10 is also a placeholder: CenterDontShowPair sizes the label to its text.
    DontShowLabel = AddLine(QStringLiteral("DontShowLabel"), QRect(0, 237, 10, 17), Qt::AlignLeft);
    DontShowLabel->setText(LangText("Buttons", "DontShow"));
    DontShowLabel->installEventFilter(this);
    // Must follow setting the label's text, because the pair is centred from the text's measured
    // width.
    CenterDontShowPair();

    CopyRite = AddLine(QStringLiteral("CopyRite"), QRect(30, 264, 115, 17), Qt::AlignRight);
    CopyRite->setText(maker.Name);
    InetLink = AddLink(QStringLiteral("InetLink"), QRect(148, 264, 129, 17), maker.WebText,
                       QString(), Qt::AlignLeft);
    // With no WebText the target stays empty, and a click would then open the label's own, empty,
    // text.
    if (!maker.WebText.isEmpty())
        InetLink->Target = QStringLiteral("http://") + maker.WebText;
    // AddLink makes links bold; only the maker's link is shown in a plain weight.
    QFont plain = InetLink->font();
    plain.setBold(false);
    InetLink->setFont(plain);

    OKBtn = new TMyButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(102, 292, 98, 33);
    OKBtn->SetBtnASimple(Skin::ButtonFace(QSize(98, 33), 0));
    OKBtn->SetBtnHiLited(Skin::ButtonFace(QSize(98, 33), 1));
    OKBtn->SetBtnPressed(Skin::ButtonFace(QSize(98, 33), 2));
    OKBtn->SetCaption(LangText("Buttons", "OK"));
    // close() runs closeEvent, so the box's state is saved when OK ends the window.
    OKBtn->OnClick = [this](TMyButton*, int, int) { close(); };
}

QLabel* TExitWindow::AddLine(const QString& name, QRect geometry, Qt::Alignment alignment,
                             bool wordWrap) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    l->setGeometry(geometry);
    // Vertical centring is always added to the caller's horizontal alignment, and plain text shows
    // any markup exactly as typed.
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setWordWrap(wordWrap);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

TLinkLabel* TExitWindow::AddLink(const QString& name, QRect geometry, const QString& text,
                                 const QString& target, Qt::Alignment alignment) {
    auto* l = new TLinkLabel(this);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setText(text);
    l->Target = target;
    l->SetLink(true);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Sizes the label to its text and centres the box and label as a pair across the window. For a
// width of 302 and a label 100 wide, (302 - 100 - 22) / 2 = 90, so the box goes to x 90 and the
// label to x 108.
void TExitWindow::CenterDontShowPair() {
    int labelWidth = DontShowLabel->fontMetrics().horizontalAdvance(DontShowLabel->text());
    DontShowLabel->resize(labelWidth, DontShowLabel->height());
    int boxLeft = RoundHalfEven((width() - labelWidth - 22) / 2.0);
    DontShowBox->move(boxLeft, DontShowBox->y());
    DontShowLabel->move(boxLeft + 18, DontShowLabel->y());
}

void TExitWindow::showEvent(QShowEvent* e) {
    QRect screen = ScreenArea();
    move(screen.left() + RoundHalfEven((screen.width() - width()) / 2.0),
         screen.top() + RoundHalfEven((screen.height() - height()) / 2.0));
    // The box holds focus because TMyButton takes none, and its keys are what eventFilter watches.
    DontShowBox->setFocus();
    TSkinnedForm::showEvent(e);
}

void TExitWindow::closeEvent(QCloseEvent* e) {
    // An unticked box writes nothing, so a value already false in settings.ini stays false.
    if (DontShowBox->isChecked()) {
        try {
            EnsureUserDataDir();
            TIniFileW ini(SettingsFileName());
            ini.WriteBool(u"Main", settingKey_, false);
        } catch (const std::exception& ex) {
            // A failed write is reported, but the window still closes.
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(ex.what()));
        }
    }
    TSkinnedForm::closeEvent(e);
}

bool TExitWindow::eventFilter(QObject* watched, QEvent* event) {
    // Releasing any mouse button on the label toggles the box, as clicking a check box's own text
    // does; returning true keeps the label from handling the release.
    if (watched == DontShowLabel && event->type() == QEvent::MouseButtonRelease) {
        DontShowBox->toggle();
        return true;
    }
    if (watched == DontShowBox && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return TSkinnedForm::eventFilter(watched, event);
}
