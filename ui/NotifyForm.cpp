#include "ui/NotifyForm.h"

#include "ui/LangText.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"
#include "ui/WindowOutline.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

QLabel* Picture(QWidget* parent, const QString& name, const QPixmap& pm) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(0, 0, 202, 74);
    l->setPixmap(pm);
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
    setFixedSize(202, 74);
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
    TxtLabel = new QLabel(this);
    TxtLabel->setObjectName(QStringLiteral("TxtLabel"));
    TxtLabel->setGeometry(64, 13, 121, 46);
    TxtLabel->setAlignment(Qt::AlignCenter);
    TxtLabel->setWordWrap(true);
    TxtLabel->setTextFormat(Qt::PlainText);
    TxtLabel->setAttribute(Qt::WA_TranslucentBackground);
    for (QWidget* w : {static_cast<QWidget*>(BGImageError), static_cast<QWidget*>(BGImageNew),
                       static_cast<QWidget*>(Icon), static_cast<QWidget*>(TxtLabel)})
        w->installEventFilter(this);

    CutWindowCorners(this, 202, 74, 5);
    move(StartPosition());
    CloseTimer.setSingleShot(true);
    connect(&CloseTimer, &QTimer::timeout, this, &QWidget::close);
}

QPoint TNotifyForm::StartPosition() {
    QRect area = WorkArea();
    return {area.left() + area.width() - 204, area.top() + area.height() - 2};
}

QString TNotifyForm::NewItemsText(int count) {
    return LangText("Notify", "NewTxt1") + ' ' + QString::number(count) + ' ' +
           LangText("Notify", "NewTxt2");
}

TNotifyForm* TNotifyForm::ShowNewPopup(QWidget* owner, NotifyHost* host, int count, int kinds) {
    if (count <= 0)
        return nullptr;
    auto* f = new TNotifyForm(owner, host);
    f->setWindowTitle(LangText("Notify", "Title"));
    f->TxtLabel->setText(NewItemsText(count));
    f->BGImageNew->show();
    f->BGImageError->hide();
    f->BGImageInfo->hide();
    f->SetSymbol(kinds - 1);
    f->IsNote = false;
    f->CloseTimer.setInterval(10000);
    f->show();
    if (host)
        host->StartBlinking();
    return f;
}

TNotifyForm* TNotifyForm::ShowNotePopup(QWidget* owner, NotifyHost* host, int number, int kind) {
    int symbol = kind == 2 ? 4 : 3;
    auto* f = new TNotifyForm(owner, host);
    QString n = QString::number(number);
    f->setWindowTitle(LangText("Dialogs", n + "Capt"));
    f->TxtLabel->setText(LangText("Dialogs", n + "Txt"));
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
    if (!FirstActivation)
        return;
    FirstActivation = false;
    Slide();
    CloseTimer.start();
}

void TNotifyForm::Slide() {
    for (int i = 0; i < SlideSteps; ++i) {
        move(x(), y() - 1);
        repaint();
    }
}

void TNotifyForm::BGImageNewClick() {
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
        if (me->button() == Qt::LeftButton && w->isVisible() &&
            w->rect().contains(me->position().toPoint())) {
            BGImageNewClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
