#pragma once
// The reply box under a mail message: the user types a short answer and
// presses the reply button; the reply goes to the answered message's sender
// from the account that received it, with the account's signature, as a
// send task. The panel stays as it was: the text stays in the box and the
// button stays enabled, and the send task's note popup tells how it went.
// Main thread only.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class ReadingTasks;
class TMyButton;
class TViewMsgForm;

class TReplyPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelHeight = 83;

    // The panel answers the message `viewer` has loaded (its LoadedSubject,
    // LoadedSender, LoadedThread and the account of its Entry).
    TReplyPanel(TViewMsgForm& viewer, ReadingTasks& tasks, QWidget* parent);

    // Disabled until the viewer has its message; never disabled again.
    void EnableReply();

    // The checks (messages 23, 24 and 16), then SendReply; nothing while the
    // reply box is disabled.
    void ReplyBtnClick();
    // Queues the reply as a draft through the account, found again by its
    // number (the send task adds the signature and composes it); nothing
    // when the account is gone.
    void SendReply();

    QLabel* Decor8;
    QLabel* Decor9;
    QLabel* Decor10;
    TMyButton* ReplyBtn;
    QPlainTextEdit* ReplyWindow;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Escape in the reply box closes the viewer.
    bool ReplyWindowKeyDown(QKeyEvent* e);

    TViewMsgForm& viewer_;
    ReadingTasks& tasks_;
};
