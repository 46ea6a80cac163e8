#include "reading/MessageBrowser.h"

#include "reading/MessageDocument.h"

#include <QKeyEvent>

TMessageBrowser::TMessageBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setFrameShape(QFrame::NoFrame);
    // A scroll bar that comes and goes changes the width of the text, and
    // each change lays out the whole document again: a long message would
    // be laid out twice on every opening.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Link, Qt::blue);
    setPalette(pal);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& target) {
        if (LinkClicked)
            LinkClicked(target);
    });
}

QVariant TMessageBrowser::loadResource(int type, const QUrl&) {
    // Only a document of another kind asks here (the view's first, empty
    // one); it gets what a message document gives for an unknown name.
    if (type == QTextDocument::ImageResource)
        return TMessageDocument::Placeholder(TMessageDocument::DefaultPlaceholderSize);
    return QString();
}

void TMessageBrowser::doSetSource(const QUrl&, QTextDocument::ResourceType) {
    // A message view has no source to go to.
}

void TMessageBrowser::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && EscapePressed) {
        EscapePressed();
        return;
    }
    QTextBrowser::keyPressEvent(e);
}
