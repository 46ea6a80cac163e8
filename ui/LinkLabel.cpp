/*
 * Makes a plain-text label that, after SetLink(true), looks like a link and, on a left click,
 * opens Target (or its own text when Target is empty) through OpenWithShell.
 */
#include "ui/LinkLabel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
    SetLink(false);
}

void TLinkLabel::SetLink(bool on) {
    link_ = on;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, on ? QColor(0, 0, 128) : QColor(Qt::black));
    setPalette(pal);
    QFont f = font();
    f.setUnderline(on);
    // Bold and italic are cleared, so a caller that wants a bold link sets bold after this call.
    f.setBold(false);
    f.setItalic(false);
    setFont(f);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (link_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        OpenWithShell(Target.isEmpty() ? text() : Target);
    QLabel::mouseReleaseEvent(e);
}

void OpenWithShell(const QString& target) {
    // An absolute path without "://" becomes a file URL; anything else is parsed strictly, and an
    // invalid result opens nothing.
    QUrl url = QFileInfo(target).isAbsolute() && !target.contains(QStringLiteral("://"))
                   ? QUrl::fromLocalFile(target)
                   : QUrl(target, QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
