#pragma once
// The 75 x 75 animation the viewer shows while its message is fetched: a
// ring of spokes turning, drawn in code. It runs only while visible. Main
// thread only.

#include <QTimer>
#include <QWidget>

class TProgressAnimation : public QWidget {
public:
    explicit TProgressAnimation(QWidget* parent = nullptr);

    bool Running() const { return timer_.isActive(); }
    int Step() const { return step_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer timer_;
    int step_ = 0;
};
