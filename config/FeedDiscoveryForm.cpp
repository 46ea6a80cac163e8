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

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QThread>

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
    auto run = std::make_shared<TRun>(ReadConnectionSettings(UserDataDir));
    run_ = run;
    QThread* thread =
        QThread::create([run, typed] { run->Result = run->Discovery.Discover(typed); });
    threads_.append(thread);
    connect(thread, &QThread::finished, this, [this, run, thread] {
        threads_.removeOne(thread);
        thread->deleteLater();
        if (run == run_)
            Delivered(run);
    });
    ShowLooking(typed);
    if (owner)
        move(CenteredOver(owner->geometry(), size()));
    else
        move(ThirdDown(WorkArea(), size()));
    thread->start();
    exec();
    StopRun();
    return answer_;
}

void TFeedDiscoveryForm::StopRun() {
    if (run_)
        run_->Discovery.Cancel();
    run_.reset();
}

void TFeedDiscoveryForm::Delivered(const std::shared_ptr<TRun>& run) {
    run_.reset();
    const TDiscoveryResult& result = run->Result;
    if (result.Outcome == TDiscoveryOutcome::Feed) {
        answer_ = typed_;
        accept();
    } else if (result.Outcome == TDiscoveryOutcome::Cancelled) {
        reject();
    } else {
        ShowResult(result);
    }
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

void TFeedDiscoveryForm::ShowLooking(const std::u16string& typed) {
    state_ = QStringLiteral("Looking");
    result_ = TDiscoveryResult();
    TxtLabel->setText(LangText("FeedFind", "Looking"));
    ShowAddress(QString::fromStdU16String(typed));
    Busy->show();
    FeedList->clear();
    FeedList->hide();
    ReasonLabel->hide();
    InsistLabel->hide();
    UseBtn->hide();
    CancelBtn->setFocus();
}

void TFeedDiscoveryForm::ShowResult(const TDiscoveryResult& result) {
    result_ = result;
    Busy->hide();
    FeedList->clear();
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

void TFeedDiscoveryForm::UseBtnClick() {
    if (state_ == u"Looking")
        return;
    if (state_ == u"FoundOne" || state_ == u"FoundMany") {
        const int row = FeedList->currentRow();
        if (row < 0 || static_cast<size_t>(row) >= result_.Links.size())
            return;
        answer_ = Utf8ToWide(result_.Links[static_cast<size_t>(row)].Url);
    } else {
        // The user insists on the address as typed.
        answer_ = typed_;
    }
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
