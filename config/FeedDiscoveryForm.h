#pragma once
// The window between a typed feed address and the saved feed: while the
// address is fetched off the user-interface thread it says so and can be
// cancelled; a web page that names feeds offers the first (or lets the user
// choose among several), and the feed taken is fetched in turn before it is
// kept; a failure says why and saves only when the user insists. A lookup
// that answers within LookingDelayMs shows no window at all (or, once the
// window is up, leaves it as it is), so that a quick answer does not flash
// it. Each feed window owns one, created with it. Main thread only.

#include "online/FeedDiscovery.h"
#include "ui/SkinnedForm.h"

#include <QList>
#include <memory>
#include <optional>
#include <string>

class QEventLoop;
class QLabel;
class QListWidget;
class QProgressBar;
class QThread;
class QTimer;
class TMyButton;

class TFeedDiscoveryForm : public TSkinnedForm {
    Q_OBJECT
public:
    explicit TFeedDiscoveryForm(QWidget* parent = nullptr);
    ~TFeedDiscoveryForm() override;

    // Fetches `typed` with the connection settings of settings.ini, showing
    // the window modally over `owner` unless the answer comes first and is a
    // feed. Returns the address to save: the typed one when it answers with a
    // feed or the user insists after a failure; the chosen feed's, when it is
    // a page that names feeds, once that feed answered as one or the user
    // insists after it did not; nothing when the user went back (Cancel,
    // Escape) to change the address.
    std::optional<std::u16string> FindFeed(QWidget* owner, const std::u16string& typed);

    // The window's states; FindFeed goes through them.
    void ShowLooking(const std::u16string& address);
    void ShowResult(const TDiscoveryResult& result);
    // The answer to the fetch of `offered`, a feed a web page named: a
    // failure, or "OfferNoFeed" for an answer that is no feed.
    void ShowOfferResult(std::string offered, const TDiscoveryResult& result);
    // The state: "Looking", "FoundOne", "FoundMany", "Failed", "NoLinks",
    // "NoFeed" or "OfferNoFeed". While an offered feed is fetched it is
    // "Looking" at once, its texts following after LookingDelayMs.
    const QString& State() const { return state_; }

    // How long a lookup runs before the window says it is looking.
    int LookingDelayMs = 400;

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
    void Start(const std::u16string& address);
    void Delivered(const std::shared_ptr<TRun>& run);
    void Finish(bool taken);
    void ShowAddress(const QString& address);
    void ShowSelectedAddress();
    void StopRun();

    QString state_;
    std::u16string typed_;
    TDiscoveryResult result_;
    std::optional<std::u16string> answer_;
    // The offered feed taken by the user, fetched or failed (UTF-8).
    std::optional<std::string> offered_;
    // The address being fetched, for the looking texts.
    std::u16string looking_;
    QTimer* lookingTimer_;
    // Set while FindFeed waits, window hidden, for a quick answer.
    QEventLoop* waitLoop_ = nullptr;
    bool finished_ = false;
    // The lookup being waited for; an abandoned one is cancelled and its
    // thread left to end by itself (it is waited for when the window goes).
    std::shared_ptr<TRun> run_;
    QList<QThread*> threads_;
};
