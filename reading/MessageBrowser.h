#pragma once
// The viewer's document view. It shows documents built elsewhere and never
// goes anywhere by itself: no source is ever loaded (setSource, backward,
// reload and the search paths reach no file), a clicked link is only
// reported, and every resource request is answered by the document's own
// rule (TMessageDocument) or not at all. Main thread only.

#include <QTextBrowser>
#include <functional>

class TMessageBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TMessageBrowser(QWidget* parent = nullptr);

    // The target of a clicked link, as the document holds it.
    std::function<void(const QUrl&)> LinkClicked;
    // Escape was pressed in the view.
    std::function<void()> EscapePressed;

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    void keyPressEvent(QKeyEvent* e) override;
};
