#pragma once
// The window between a typed feed address and the saved feed: while the
// address is fetched off the user-interface thread it says so and can be
// cancelled; a web page that names feeds offers the first (or lets the user
// choose among several); a failure says why and saves only when the user
// insists. Each feed window owns one, created with it. Main thread only.

#include "online/FeedDiscovery.h"
#include "ui/SkinnedForm.h"

#include <QList>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QListWidget;
class QProgressBar;
class QThread;
class TMyButton;

class TFeedDiscoveryForm : public TSkinnedForm {
    Q_OBJECT
public:
    explicit TFeedDiscoveryForm(QWidget* parent = nullptr);
    ~TFeedDiscoveryForm() override;

    // Shows the window modally over `owner` while `typed` is fetched with the
    // connection settings of settings.ini. Returns the address to save: the
    // typed one when it answers with a feed or the user insists after a
    // failure, the chosen feed's when it is a page that names feeds; nothing
    // when the user went back (Cancel, Escape) to change the address.
    std::optional<std::u16string> FindFeed(QWidget* owner, const std::u16string& typed);

    // The window's states; FindFeed goes through them.
    void ShowLooking(const std::u16string& typed);
    void ShowResult(const TDiscoveryResult& result);
    // The state shown: "Looking", "FoundOne", "FoundMany", "Failed",
    // "NoLinks" or "NoFeed".
    const QString& State() const { return state_; }

    void UseBtnClick();
    void CancelBtnClick();

    QLabel* TxtLabel;
    QLabel* AddrLabel;
    QProgressBar* Busy;
    QListWidget* FeedList;
    QLabel* ReasonLabel;
    QLabel* InsistLabel;
    TMyButton* UseBtn;
    TMyButton* CancelBtn;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct TRun;
    void Delivered(const std::shared_ptr<TRun>& run);
    void ShowAddress(const QString& address);
    void ShowSelectedAddress();
    void StopRun();

    QString state_;
    std::u16string typed_;
    TDiscoveryResult result_;
    std::optional<std::u16string> answer_;
    // The lookup being waited for; an abandoned one is cancelled and its
    // thread left to end by itself (it is waited for when the window goes).
    std::shared_ptr<TRun> run_;
    QList<QThread*> threads_;
};
