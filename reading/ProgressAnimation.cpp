/*
 * A fixed 75 x 75 widget that steps through ViewerPictures' progress frames every 80 ms, only
 * between show and hide, painting the current frame at the widget's pixel ratio.
 */
#include "reading/ProgressAnimation.h"

#include "reading/ViewerPictures.h"

#include <QPainter>

TProgressAnimation::TProgressAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(75, 75);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % ViewerPictures::ProgressSteps;
        update();
    });
}

void TProgressAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, ViewerPictures::ProgressFrame(step_, devicePixelRatioF()));
}

void TProgressAnimation::showEvent(QShowEvent*) {
    timer_.start();
}

void TProgressAnimation::hideEvent(QHideEvent*) {
    timer_.stop();
}
