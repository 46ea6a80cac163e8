#include "config/FeedDiscoveryForm.h"

#include "config/FormControls.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "online/FailureNotes.h"
#include "online/WorkerContext.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <utility>

namespace {

constexpr QSize kClientSize(400, 250);
constexpr int kLeft = 16;
constexpr int kWidth = kClientSize.width() - 2 * kLeft;

QLabel* Text(QWidget* parent, const QString& name, QRect geometry, bool wrap) {
    QLabel* l = MakeFormLabel(parent, name, QString());
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(wrap);
    return l;
}

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

struct TFeedDiscoveryForm::TRun {
    explicit TRun(const TConnectionSettings& connection) : Discovery(connection) {}
    TFeedDiscovery Discovery;
    // Written by the lookup's thread before it ends, read after.
    TDiscoveryResult Result;
};

TFeedDiscoveryForm::TFeedDiscoveryForm(QWidget* parent) : TSkinnedForm(parent, kClientSize) {
    setObjectName(QStringLiteral("FeedDiscoveryForm"));
    setModal(true);
    SetTitle(LangText("FeedFind", "Title"));
    const int top = Skin::CaptionHeight + 12;
    TxtLabel = Text(this, QStringLiteral("TxtLabel"), QRect(kLeft, top, kWidth, 40), true);
    AddrLabel = Text(this, QStringLiteral("AddrLabel"), QRect(kLeft, top + 42, kWidth, 18), false);
    Busy = new QProgressBar(this);
    Busy->setObjectName(QStringLiteral("Busy"));
    Busy->setGeometry(kLeft, top + 72, kWidth, 12);
    Busy->setRange(0, 0);
    Busy->setTextVisible(false);
    FeedList = new QListWidget(this);
    FeedList->setObjectName(QStringLiteral("FeedList"));
    FeedList->setGeometry(kLeft, top + 64, kWidth, 92);
    FeedList->setSelectionMode(QAbstractItemView::SingleSelection);
    FeedList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FeedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FeedList->setTextElideMode(Qt::ElideRight);
    connect(FeedList, &QListWidget::currentRowChanged, this, [this] { ShowSelectedAddress(); });
    connect(FeedList, &QListWidget::itemDoubleClicked, this, [this] { UseBtnClick(); });
    ReasonLabel =
        Text(this, QStringLiteral("ReasonLabel"), QRect(kLeft, top + 64, kWidth, 40), true);
    InsistLabel =
        Text(this, QStringLiteral("InsistLabel"), QRect(kLeft, top + 108, kWidth, 54), true);
    const int right = kClientSize.width() - 12;
    const int buttonTop = kClientSize.height() - 12 - 33;
    UseBtn = MakePictureButton(this, QStringLiteral("UseBtn"), LangText("FeedFind", "Use"),
                               QPoint(right - 98 - 8 - 98, buttonTop));
    CancelBtn = MakePictureButton(this, QStringLiteral("CancelBtn"), LangText("Buttons", "Cancel"),
                                  QPoint(right - 98, buttonTop));
    UseBtn->OnClick = [this](TMyButton*, int, int) { UseBtnClick(); };
    CancelBtn->OnClick = [this](TMyButton*, int, int) { CancelBtnClick(); };
    lookingTimer_ = new QTimer(this);
    lookingTimer_->setSingleShot(true);
    connect(lookingTimer_, &QTimer::timeout, this, [this] {
        if (!run_)
            return;
        ShowLooking(looking_);
        if (waitLoop_)
            waitLoop_->quit();
    });
    ShowLooking(std::u16string());
}

TFeedDiscoveryForm::~TFeedDiscoveryForm() {
    StopRun();
    // A cancelled lookup ends within about a second; its thread must not
    // outlive the window that started it.
    for (QThread* thread : threads_) {
        thread->wait();
        delete thread;
    }
}

std::optional<std::u16string> TFeedDiscoveryForm::FindFeed(QWidget* owner,
                                                           const std::u16string& typed) {
    StopRun();
    typed_ = typed;
    answer_.reset();
    offered_.reset();
    finished_ = false;
    ShowLooking(typed);
    if (owner)
        move(CenteredOver(owner->geometry(), size()));
    else
        move(ThirdDown(WorkArea(), size()));
    Start(typed);
    // A quick answer needs no window: wait for it hidden, the user's input
    // held back until then, at most until the looking texts are due.
    {
        QEventLoop wait;
        waitLoop_ = &wait;
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        waitLoop_ = nullptr;
    }
    if (!finished_)
        exec();
    StopRun();
    return answer_;
}

void TFeedDiscoveryForm::Start(const std::u16string& address) {
    StopRun();
    looking_ = address;
    auto run = std::make_shared<TRun>(ReadConnectionSettings(UserDataDir));
    run_ = run;
    QThread* thread =
        QThread::create([run, address] { run->Result = run->Discovery.Discover(address); });
    threads_.append(thread);
    connect(thread, &QThread::finished, this, [this, run, thread] {
        threads_.removeOne(thread);
        thread->deleteLater();
        if (run == run_)
            Delivered(run);
    });
    lookingTimer_->start(LookingDelayMs);
    thread->start();
}

void TFeedDiscoveryForm::StopRun() {
    lookingTimer_->stop();
    if (run_)
        run_->Discovery.Cancel();
    run_.reset();
}

void TFeedDiscoveryForm::Delivered(const std::shared_ptr<TRun>& run) {
    run_.reset();
    lookingTimer_->stop();
    const TDiscoveryResult& result = run->Result;
    if (result.Outcome == TDiscoveryOutcome::Feed) {
        answer_ = offered_ ? Utf8ToWide(*offered_) : typed_;
        Finish(true);
    } else if (result.Outcome == TDiscoveryOutcome::Cancelled) {
        Finish(false);
    } else {
        if (offered_)
            ShowOfferResult(*offered_, result);
        else
            ShowResult(result);
        // The answer needs the window.
        if (waitLoop_)
            waitLoop_->quit();
    }
}

void TFeedDiscoveryForm::Finish(bool taken) {
    finished_ = true;
    if (waitLoop_)
        waitLoop_->quit();
    if (!isVisible())
        return;
    if (taken)
        accept();
    else
        reject();
}

void TFeedDiscoveryForm::ShowAddress(const QString& address) {
    AddrLabel->setText(
        AddrLabel->fontMetrics().elidedText(address, Qt::ElideMiddle, AddrLabel->width()));
    AddrLabel->setToolTip(address);
}

void TFeedDiscoveryForm::ShowSelectedAddress() {
    const int row = FeedList->currentRow();
    if (row >= 0 && static_cast<size_t>(row) < result_.Links.size())
        ShowAddress(Q(result_.Links[static_cast<size_t>(row)].Url));
}

void TFeedDiscoveryForm::ShowLooking(const std::u16string& address) {
    state_ = QStringLiteral("Looking");
    result_ = TDiscoveryResult();
    TxtLabel->setText(LangText("FeedFind", "Looking"));
    ShowAddress(QString::fromStdU16String(address));
    Busy->show();
    FeedList->clear();
    FeedList->setEnabled(true);
    FeedList->hide();
    ReasonLabel->hide();
    InsistLabel->hide();
    UseBtn->hide();
    CancelBtn->setFocus();
}

void TFeedDiscoveryForm::ShowResult(const TDiscoveryResult& result) {
    offered_.reset();
    result_ = result;
    Busy->hide();
    FeedList->clear();
    FeedList->setEnabled(true);
    const bool found = result.Outcome == TDiscoveryOutcome::Links && !result.Links.empty();
    if (found) {
        state_ =
            result.Links.size() == 1 ? QStringLiteral("FoundOne") : QStringLiteral("FoundMany");
        TxtLabel->setText(LangText("FeedFind", state_));
        for (const TFeedLink& link : result.Links) {
            auto* item = new QListWidgetItem(Q(link.Title.empty() ? link.Url : link.Title));
            item->setToolTip(Q(link.Url));
            FeedList->addItem(item);
        }
        FeedList->show();
        FeedList->setCurrentRow(0);
        ShowSelectedAddress();
        ReasonLabel->hide();
        InsistLabel->hide();
        UseBtn->SetCaption(LangText("FeedFind", "Use"));
        UseBtn->show();
        FeedList->setFocus();
        return;
    }
    switch (result.Outcome) {
    case TDiscoveryOutcome::NoLinks:
        state_ = QStringLiteral("NoLinks");
        break;
    case TDiscoveryOutcome::NoFeed:
        state_ = QStringLiteral("NoFeed");
        break;
    default:
        state_ = QStringLiteral("Failed");
        break;
    }
    TxtLabel->setText(LangText("FeedFind", state_));
    ShowAddress(QString::fromStdString(result.Address));
    FeedList->hide();
    if (state_ == u"Failed") {
        ReasonLabel->setText(QString::fromStdU16String(ReasonText(result.Failure)));
        ReasonLabel->show();
    } else {
        ReasonLabel->hide();
    }
    InsistLabel->setText(LangText("FeedFind", "Insist"));
    InsistLabel->show();
    UseBtn->SetCaption(LangText("FeedFind", "Save"));
    UseBtn->show();
    CancelBtn->setFocus();
}

void TFeedDiscoveryForm::ShowOfferResult(std::string offered, const TDiscoveryResult& result) {
    TDiscoveryResult shown = result;
    if (shown.Outcome != TDiscoveryOutcome::Failed)
        shown.Outcome = TDiscoveryOutcome::NoFeed;
    ShowResult(shown);
    offered_ = std::move(offered);
    if (state_ == u"NoFeed") {
        state_ = QStringLiteral("OfferNoFeed");
        TxtLabel->setText(LangText("FeedFind", state_));
    }
    InsistLabel->setText(LangText("FeedFind", "InsistOffer"));
}

void TFeedDiscoveryForm::UseBtnClick() {
    if (state_ == u"Looking")
        return;
    if (state_ == u"FoundOne" || state_ == u"FoundMany") {
        const int row = FeedList->currentRow();
        if (row < 0 || static_cast<size_t>(row) >= result_.Links.size())
            return;
        // A page may name a feed that is gone, or no feed at all: it is
        // fetched before it is kept. The list stays until the looking texts
        // are due, and takes no second choice meanwhile.
        offered_ = result_.Links[static_cast<size_t>(row)].Url;
        state_ = QStringLiteral("Looking");
        UseBtn->hide();
        FeedList->setEnabled(false);
        CancelBtn->setFocus();
        Start(Utf8ToWide(*offered_));
        return;
    }
    // The user insists on the address that failed.
    answer_ = offered_ ? Utf8ToWide(*offered_) : typed_;
    accept();
}

void TFeedDiscoveryForm::CancelBtnClick() {
    reject();
}

void TFeedDiscoveryForm::keyPressEvent(QKeyEvent* e) {
    // Enter takes the feed offered; after a failure only a click saves.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (state_ == u"FoundOne" || state_ == u"FoundMany")) {
        UseBtnClick();
        return;
    }
    TSkinnedForm::keyPressEvent(e); // Escape goes back
}
