#pragma once
// The title strip of a borderless window: shows the title and moves the
// window when dragged with the left mouse button.

#include <QLabel>

class TCaptionLabel : public QLabel {
    Q_OBJECT
public:
    explicit TCaptionLabel(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};
