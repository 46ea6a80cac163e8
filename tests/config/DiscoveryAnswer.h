#pragma once
// Answers the window that looks at a feed's address, as a user would, while
// it lives: records each state the window reaches after looking, then takes
// the feed of a row, saves the address as typed, or goes back; or goes back
// while it is still looking; or takes the feed of a row and goes back when
// that feed fails.

#include "config/FeedDiscoveryForm.h"
#include "ui/MyButton.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

class DiscoveryAnswer {
public:
    enum class Action { Use, Save, Cancel, CancelWhileLooking, UseThenCancel };

    DiscoveryAnswer(TFeedDiscoveryForm* form, Action action, int row = 0) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, form, action, row] {
            if (!form->isVisible())
                return;
            const bool looking = form->State() == u"Looking";
            if (looking != (action == Action::CancelWhileLooking))
                return;
            states.append(form->State());
            if (!looking)
                reasons.append(form->ReasonLabel->isVisible() ? form->ReasonLabel->text()
                                                              : QString());
            TMyButton* button = form->CancelBtn;
            const bool found = form->State() == u"FoundOne" || form->State() == u"FoundMany";
            if (action == Action::Use || (action == Action::UseThenCancel && found)) {
                form->FeedList->setCurrentRow(row);
                button = form->UseBtn;
            } else if (action == Action::Save) {
                button = form->UseBtn;
            }
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        });
        timer_.start();
    }
    QStringList states;
    QStringList reasons;

private:
    QTimer timer_;
};
