#pragma once
// The popups that slide up above the tray: the count of new messages, or a
// numbered note (information or error).

#include <QDialog>
#include <QTimer>

class QLabel;

// What a click on a popup reaches in the rest of the program.
class NotifyHost {
public:
    virtual ~NotifyHost() = default;
    virtual void ShowMessages() = 0;
    virtual void StartBlinking() = 0;
    virtual void StopBlinking() = 0;
};

class TNotifyForm : public QDialog {
    Q_OBJECT
public:
    TNotifyForm(QWidget* owner, NotifyHost* host);

    // "You have <count> new message(s). Click to read." in the language's
    // words.
    static QString NewItemsText(int count);
    // New-message popup; kinds is the mask of the kinds checked (1 mail,
    // 2 feeds). Returns nullptr when count is not positive. Main thread only.
    static TNotifyForm* ShowNewPopup(QWidget* owner, NotifyHost* host, int count, int kinds);
    // Note popup of message number; kind 2 is an error, anything else
    // information. A reason (the account's name and why it failed) goes on a
    // line of its own under the note's text. Main thread only.
    static TNotifyForm* ShowNotePopup(QWidget* owner, NotifyHost* host, int number, int kind,
                                      const QString& reason = QString());

    void BGImageNewClick();

    QLabel* BGImageInfo;
    QLabel* BGImageError;
    QLabel* BGImageNew;
    QLabel* Icon;
    QLabel* TxtLabel;
    // The second line of a failure's note; hidden when there is none.
    QLabel* ReasonLabel;
    QTimer CloseTimer;
    bool FirstActivation = true;
    bool IsNote = false;
    // Index of the symbol shown, for whoever needs to know.
    int Symbol = -1;

    // The size of a popup whose texts fit the usual box, the number of
    // one-pixel steps of its slide, and where it starts. A popup that grows
    // for longer texts slides its own height and one pixel more, so that its
    // bottom edge always ends 3 pixels above the bottom of the work area.
    static constexpr int Width = 202;
    static constexpr int BaseHeight = 74;
    static constexpr int SlideSteps = BaseHeight + 1;
    static QPoint StartPosition();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetSymbol(int index);
    // Sizes the window to its texts: the note box of 121 x 46 when they fit
    // it, taller when they don't, so that no line is cut.
    void LayOut();
    void Slide();

    NotifyHost* host_;
};
