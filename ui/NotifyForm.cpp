/*
 * Shows the sliding pop-ups of the notification area: ShowNewPopup announces new items and starts
 * the host's blinking, and ShowNotePopup shows a numbered message with an optional reason. Each
 * builds a frameless, always-on-top form that takes no focus, stacks three backgrounds of which
 * one is shown, and lays out the text column. On its first show the form slides up from the bottom
 * of the work area and starts a single-shot timer that closes it. A left click on the form runs
 * BGImageNewClick, and closing deletes the form.
 */
#include "ui/NotifyForm.h"

#include "ui/LangText.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"
#include "ui/WindowOutline.h"

#include <QLabel>

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// The text column: right of the symbol, inside the background's frame.
constexpr int kTextLeft = 64;
constexpr int kTextTop = 13;
constexpr int kTextWidth = 121;
constexpr int kTextHeight = 46;
// Between the note's text and its reason.
constexpr int kReasonGap = 4;

QLabel* Picture(QWidget* parent, const QString& name, const QPixmap& pm) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Backgrounds start at the base height; LayOut enlarges them when the text needs more room.
    l->setGeometry(0, 0, TNotifyForm::Width, TNotifyForm::BaseHeight);
    l->setPixmap(pm);
    return l;
}

QLabel* TextLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

} // namespace

TNotifyForm::TNotifyForm(QWidget* owner, NotifyHost* host)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus),
      host_(host) {
    setObjectName(QStringLiteral("NotifyForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(Width, BaseHeight);
    // About 80 percent opaque.
    setWindowOpacity(205 / 255.0);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(Skin::FaceColor));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    BGImageInfo = Picture(this, QStringLiteral("BGImageInfo"),
                          Skin::PopupBackground(Skin::PopupKind::Information));
    BGImageError = Picture(this, QStringLiteral("BGImageError"),
                           Skin::PopupBackground(Skin::PopupKind::Error));
    BGImageNew =
        Picture(this, QStringLiteral("BGImageNew"), Skin::PopupBackground(Skin::PopupKind::New));
    Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("Icon"));
    Icon->setGeometry(7, 7, 60, 60);
    TxtLabel = TextLabel(this, QStringLiteral("TxtLabel"));
    TxtLabel->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    ReasonLabel = TextLabel(this, QStringLiteral("ReasonLabel"));
    ReasonLabel->hide();
    // Left clicks on these widgets reach eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(BGImageError), static_cast<QWidget*>(BGImageNew),
                       static_cast<QWidget*>(Icon), static_cast<QWidget*>(TxtLabel),
                       static_cast<QWidget*>(ReasonLabel)})
        w->installEventFilter(this);

    CutWindowCorners(this, Width, BaseHeight, 5);
    move(StartPosition());
    CloseTimer.setSingleShot(true);
    connect(&CloseTimer, &QTimer::timeout, this, &QWidget::close);
}

QPoint TNotifyForm::StartPosition() {
    QRect area = WorkArea();
    // x leaves two pixels to the right of the form; y is at the bottom edge of the work area, so
    // the form starts below it and Slide raises it into view.
    return {area.left() + area.width() - (Width + 2), area.top() + area.height() - 2};
}

// Grows the text box and the form when the text, or a reason, needs more than the usual 46 pixels.
// The form's height is the base height plus the box's growth over 46: a text 30 high and a reason
// 28 high need 30 + 4 + 28 = 62, so the form grows by 16, the text sits at 13 and the reason at
// 47.
void TNotifyForm::LayOut() {
    const bool hasReason = !ReasonLabel->text().isEmpty();
    ReasonLabel->setVisible(hasReason);
    const int textHeight = TxtLabel->text().isEmpty() ? 0 : TxtLabel->heightForWidth(kTextWidth);
    const int reasonHeight = hasReason ? ReasonLabel->heightForWidth(kTextWidth) : 0;
    const int needed = textHeight + (hasReason ? kReasonGap + reasonHeight : 0);
    if (needed <= kTextHeight && !hasReason)
        return; // the usual box, text centred in it
    const int box = std::max(needed, kTextHeight);
    const int height = std::max(BaseHeight, kTextTop + box + (BaseHeight - kTextTop - kTextHeight));
    // The texts as one block, centred in the box.
    int top = kTextTop + (box - needed) / 2;
    TxtLabel->setGeometry(kTextLeft, top, kTextWidth, textHeight);
    top += textHeight + kReasonGap;
    ReasonLabel->setGeometry(kTextLeft, top, kTextWidth, reasonHeight);
    // The backgrounds and corners are redrawn only when the height has changed.
    if (height == this->height())
        return;
    setFixedSize(Width, height);
    BGImageInfo->setGeometry(0, 0, Width, height);
    BGImageInfo->setPixmap(
        Skin::PopupBackground(Skin::PopupKind::Information, 0, QSize(Width, height)));
    BGImageError->setGeometry(0, 0, Width, height);
    BGImageError->setPixmap(Skin::PopupBackground(Skin::PopupKind::Error, 0, QSize(Width, height)));
    BGImageNew->setGeometry(0, 0, Width, height);
    BGImageNew->setPixmap(Skin::PopupBackground(Skin::PopupKind::New, 0, QSize(Width, height)));
    CutWindowCorners(this, Width, height, 5);
}

QString TNotifyForm::NewItemsText(int count) {
    // A count of 3 gives NewTxt1, a space, "3", a space and NewTxt2.
    return LangText("Notify", "NewTxt1") + ' ' + QString::number(count) + ' ' +
           LangText("Notify", "NewTxt2");
}

TNotifyForm* TNotifyForm::ShowNewPopup(QWidget* owner, NotifyHost* host, int count, int kinds) {
    // No pop-up is shown for zero or fewer items.
    if (count <= 0)
        return nullptr;
    auto* f = new TNotifyForm(owner, host);
    f->setWindowTitle(LangText("Notify", "Title"));
    f->TxtLabel->setText(NewItemsText(count));
    f->LayOut();
    f->BGImageNew->show();
    f->BGImageError->hide();
    f->BGImageInfo->hide();
    // kinds 1 to 5 pick symbols 0 to 4; any other value leaves only the cleared square.
    f->SetSymbol(kinds - 1);
    f->IsNote = false;
    f->CloseTimer.setInterval(10000);
    f->show();
    if (host)
        host->StartBlinking();
    // The form deletes itself on close, so the returned pointer is good only until then.
    return f;
}

TNotifyForm* TNotifyForm::ShowNotePopup(QWidget* owner, NotifyHost* host, int number, int kind,
                                        const QString& reason) {
    // Kind 2 shows the error background and symbol 4; any other kind shows the information
    // background and symbol 3.
    int symbol = kind == 2 ? 4 : 3;
    auto* f = new TNotifyForm(owner, host);
    QString n = QString::number(number);
    f->setWindowTitle(LangText("Dialogs", n + "Capt"));
    f->TxtLabel->setText(LangText("Dialogs", n + "Txt"));
    f->ReasonLabel->setText(reason);
    f->LayOut();
    f->BGImageNew->hide();
    f->BGImageError->setVisible(symbol == 4);
    f->BGImageInfo->setVisible(symbol == 3);
    f->SetSymbol(symbol);
    f->IsNote = true;
    f->CloseTimer.setInterval(5000);
    f->show();
    return f;
}

void TNotifyForm::SetSymbol(int index) {
    Symbol = index;
    // The symbol sits on a cleared square of the window's colour.
    QPixmap pm = Skin::NotifySymbol(0);
    pm.fill(QColor::fromRgb(Skin::FaceColor));
    if (index >= 0 && index <= 4) {
        QPainter p(&pm);
        p.drawPixmap(0, 0, Skin::NotifySymbol(index));
    }
    Icon->clear();
    Icon->setPixmap(pm);
}

void TNotifyForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The slide and the timer run only on the first show, so showing the form again neither moves
    // it nor restarts the countdown.
    if (!FirstActivation)
        return;
    FirstActivation = false;
    Slide();
    CloseTimer.start();
}

void TNotifyForm::Slide() {
    // Moves the form up one pixel per step for height + 1 steps, repainting each time so the slide
    // is seen, and leaves its lower edge three pixels above the work area's bottom. The loop
    // blocks until the form is fully up, and only then does the timer start.
    const int steps = height() + 1;
    for (int i = 0; i < steps; ++i) {
        move(x(), y() - 1);
        repaint();
    }
}

void TNotifyForm::BGImageNewClick() {
    // Only the new-items pop-up opens the messages; either kind stops the blinking and closes the
    // form.
    if (!IsNote && host_)
        host_->ShowMessages();
    if (host_)
        host_->StopBlinking();
    close();
}

bool TNotifyForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        // The release must be from the left button, inside a visible watched widget.
        if (me->button() == Qt::LeftButton && w->isVisible() &&
            w->rect().contains(me->position().toPoint())) {
            BGImageNewClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
