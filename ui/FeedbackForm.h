#pragma once
// The window shown at exit that asks for the user's opinion.

#include "ui/ExitWindow.h"

class TFeedbackForm : public TExitWindow {
    Q_OBJECT
public:
    TFeedbackForm();

    QLabel* Line0;
    QLabel* Line1;
    QLabel* Line2;
    TLinkLabel* Line3;
    TLinkLabel* Line4;
};
