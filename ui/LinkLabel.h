#pragma once
// A label that can act as a web link: navy, underlined, a hand cursor, and
// target (or its text) opened by the desktop's browser when clicked.

#include <QLabel>

class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent);
    void SetLink(bool on);
    bool IsLink() const { return link_; }
    // What a click opens; the label's own text when empty.
    QString Target;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool link_ = false;
};

// Opens a web address or file with the desktop's default program.
void OpenWithShell(const QString& target);
