#pragma once
// The window shown at exit that thanks the user and points to the maker.

#include "ui/ExitWindow.h"

class TAdvertForm : public TExitWindow {
    Q_OBJECT
public:
    TAdvertForm();

    QLabel* Line0;
    QLabel* Line1;
    QLabel* Line2;
    TLinkLabel* Label1;
    QLabel* Line3;
    QLabel* Line4;
    TLinkLabel* Line5;
};
