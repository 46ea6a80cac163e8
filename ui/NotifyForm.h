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
    // information. Main thread only.
    static TNotifyForm* ShowNotePopup(QWidget* owner, NotifyHost* host, int number, int kind);

    void BGImageNewClick();

    QLabel* BGImageInfo;
    QLabel* BGImageError;
    QLabel* BGImageNew;
    QLabel* Icon;
    QLabel* TxtLabel;
    QTimer CloseTimer;
    bool FirstActivation = true;
    bool IsNote = false;
    // Index of the symbol shown, for whoever needs to know.
    int Symbol = -1;

    // The number of one-pixel steps of the slide, and where it starts.
    static constexpr int SlideSteps = 75;
    static QPoint StartPosition();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetSymbol(int index);
    void Slide();

    NotifyHost* host_;
};
