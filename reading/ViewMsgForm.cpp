/*
 * Shows one mail message or feed item in a frameless window. ShowMail and ShowFeedItem set Entry;
 * a mail whose file is not stored yet gets a preview from Entry and a get task, and MessageFetched
 * finishes it later. LoadMessage parses the file into a TMessageDocument, fills the header rows
 * and the attachment panel, sets the document, and starts a loader thread for the remote pictures
 * the document asked for. Arrived pictures pass through pendingPictures_: while loading goes on
 * they are embedded at most once a frame, and they are stored a second after the first is shown,
 * or at once when loading ends, the window closes or the message is saved.
 */
#include "reading/ViewMsgForm.h"

#include "core/AppPaths.h"
#include "core/FileUtils.h"
#include "message/AnsweredSender.h"
#include "online/IncomingStore.h"
#include "online/WorkerContext.h"
#include "reading/AttachmentPanel.h"
#include "reading/DocumentBuilder.h"
#include "reading/LinkTarget.h"
#include "reading/LoadImgsThread.h"
#include "reading/MessageBody.h"
#include "reading/MessageBrowser.h"
#include "reading/MessageDocument.h"
#include "reading/MessageSaving.h"
#include "reading/OpenViewers.h"
#include "reading/PartPicture.h"
#include "reading/ProgressAnimation.h"
#include "reading/ReadingTasks.h"
#include "reading/ReplyPanel.h"
#include "reading/ReplyPictures.h"
#include "reading/ViewerPictures.h"
#include "ui/CaptionLabel.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

// The client area and MainPanel's place in it; SetHeaderPanel splits MainPanel's 573 x 410 among
// the header, the strips, the document and the reply panel.
constexpr QSize ClientSize(599, 523);
constexpr QRect MainPanelRect(13, 78, 573, 410);
constexpr int TopStripHeight = 7;
constexpr int BottomStripHeight = 9;
// While paced, the replies that wait before the viewer is told anyway: half
// of what the loader may have in flight, so that it never waits for them.
constexpr std::size_t PacedUpTo = TLoadImgsThread::MaxRepliesInFlight / 2;

// The header panel paints its own background at whatever height it has.
class THeaderPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, 0, ViewerPictures::HeaderBackground(size(), devicePixelRatioF()));
    }
};

QLabel* MakeLabel(QWidget* parent, const QString& name, QRect at, bool bold) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(at);
    // Plain text, so a subject or header value that looks like markup is shown as typed; the
    // translucent background lets the header panel's painting show through.
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

TMyButton* MakeButton(QWidget* parent, const QString& name, QRect at,
                      const std::function<QPixmap(int)>& face) {
    auto* b = new TMyButton(parent);
    b->setObjectName(name);
    b->setGeometry(at);
    b->SetBtnASimple(face(0));
    b->SetBtnHiLited(face(1));
    b->SetBtnPressed(face(2));
    return b;
}

QString Text(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

} // namespace

TViewMsgForm::TViewMsgForm(ReadingTasks& tasks, QWidget* parent)
    : TSkinnedForm(parent, ClientSize), tasks_(tasks),
      pendingPictures_([this] { EmbedDownloadedImage(); }) {
    setObjectName(QStringLiteral("ViewMsgForm"));
    // Closing deletes the window, so every close ends in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own, with its own task-bar button, even with an owner.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetBackground(ViewerPictures::WindowFace(ClientSize));
    // Defaults for the link opener and the loader's options; both are members that can be replaced
    // before use.
    OpenLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ImageLoaderOptions = [] { return PictureHttpOptions(ReadConnectionSettings(UserDataDir)); };
    // One second after the first picture is shown, the arrived ones are shown and everything is
    // stored; EmbedDownloadedImage starts this timer without restarting it, so a steady stream of
    // pictures does not keep putting the store off.
    storeTimer_ = new QTimer(this);
    storeTimer_->setSingleShot(true);
    storeTimer_->setInterval(1000);
    connect(storeTimer_, &QTimer::timeout, this, [this] {
        ShowArrivedPictures();
        pendingPictures_.Store();
    });
    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(PictureFrame);
    // When Unpace returns true, EmbedDownloadedImage runs again, which paces anew while loading
    // lasts.
    connect(frameTimer_, &QTimer::timeout, this, [this] {
        if (pendingPictures_.Unpace())
            EmbedDownloadedImage();
    });

    CloseBtn = MakeButton(this, QStringLiteral("CloseBtn"), QRect(576, 6, 12, 13),
                          [](int look) { return ViewerPictures::CloseButton(look); });
    CloseBtn->OnClick = [this](TMyButton*, int, int) { CloseBtnClick(); };
    const auto tool = [](ViewerPictures::Tool t) {
        return [t](int look) { return ViewerPictures::ToolButton(t, look); };
    };
    SaveMsgBtn = MakeButton(this, QStringLiteral("SaveMsgBtn"), QRect(30, 28, 46, 47),
                            tool(ViewerPictures::Tool::SaveMessage));
    PrintBtn = MakeButton(this, QStringLiteral("PrintBtn"), QRect(84, 28, 46, 47),
                          tool(ViewerPictures::Tool::Print));
    DelMsgBtn = MakeButton(this, QStringLiteral("DelMsgBtn"), QRect(523, 28, 46, 47),
                           tool(ViewerPictures::Tool::Delete));
    DelMsgBtn->OnClick = [this](TMyButton*, int, int) { DelMsgBtnClick(); };
    SaveMsgBtn->OnClick = [this](TMyButton*, int, int) { SaveMsgBtnClick(); };
    PrintBtn->OnClick = [this](TMyButton*, int, int) { PrintBtnClick(); };

    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setGeometry(MainPanelRect);

    HeadnAttachPanel = new THeaderPanel(MainPanel);
    HeadnAttachPanel->setObjectName(QStringLiteral("HeadnAttachPanel"));
    MsgSubj = MakeLabel(HeadnAttachPanel, QStringLiteral("MsgSubj"), QRect(6, 8, 361, 18), true);
    QFont subjectFont(QStringLiteral("Tahoma"));
    subjectFont.setPointSize(11);
    subjectFont.setBold(true);
    MsgSubj->setFont(subjectFont);
    // Rows are 16 pixels apart from y 32, so row 0 sits at 32 and row 2 at 64; labels are 92 wide
    // at x 6 and values start at x 96. All start hidden and ShowRows shows the ones in use.
    for (int i = 0; i < MaxHeaderRows; ++i) {
        const QString n = QString::number(i + 1);
        HeadLabels[i] = MakeLabel(HeadnAttachPanel, QStringLiteral("MsgLabel") + n,
                                  QRect(6, 32 + 16 * i, 92, 13), true);
        HeadValues[i] = MakeLabel(HeadnAttachPanel, QStringLiteral("MsgCaption") + n,
                                  QRect(96, 32 + 16 * i, 271, 13), false);
        HeadLabels[i]->hide();
        HeadValues[i]->hide();
    }
    AttachmentPanel = new TAttachmentPanel(HeadnAttachPanel);
    AttachmentPanel->setObjectName(QStringLiteral("AttachmentPanel"));
    AttachmentPanel->move(358, 14);
    // The attachment panel may close the whole viewer.
    AttachmentPanel->CloseRequested = [this] { close(); };
    AttachmentPanel->hide();
    Decor6 = MakeLabel(MainPanel, QStringLiteral("Decor6"), QRect(), false);
    Decor7 = MakeLabel(MainPanel, QStringLiteral("Decor7"), QRect(), false);
    Decor6->setScaledContents(true);
    Decor7->setScaledContents(true);
    // The strip pictures are made once at MainPanel's width; SetHeaderPanel only moves the labels,
    // and scaling covers any change of size.
    Decor6->setPixmap(ViewerPictures::Strip(QSize(MainPanelRect.width(), TopStripHeight), true));
    Decor7->setPixmap(
        ViewerPictures::Strip(QSize(MainPanelRect.width(), BottomStripHeight), false));

    MessageWindow = new TMessageBrowser(MainPanel);
    MessageWindow->setObjectName(QStringLiteral("MessageWindow"));
    MessageWindow->LinkClicked = [this](const QUrl& target) { MessageWindowJump(target); };
    // Escape in the message view closes the window, as keyPressEvent and the reply box do.
    MessageWindow->EscapePressed = [this] { close(); };

    ProgressPanel = new QWidget(MainPanel);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setGeometry(243, 184, 75, 75);
    ProgressImage = new TProgressAnimation(ProgressPanel);
    ProgressImage->setObjectName(QStringLiteral("ProgressImage"));
    // Hidden until ShowMail has to wait for a fetch.
    ProgressPanel->hide();

    CantLoadPanel = new QWidget(MainPanel);
    CantLoadPanel->setObjectName(QStringLiteral("CantLoadPanel"));
    CantLoadPanel->setGeometry(156, 200, 249, 41);
    CantLoadPanel->setAutoFillBackground(true);
    QPalette white = CantLoadPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    CantLoadPanel->setPalette(white);
    CantLoadLabel =
        new QLabel(LangText(QStringLiteral("ViewMsg"), QStringLiteral("CantLoad")), CantLoadPanel);
    CantLoadLabel->setObjectName(QStringLiteral("CantLoadLabel"));
    CantLoadLabel->setGeometry(0, 0, 249, 41);
    CantLoadLabel->setAlignment(Qt::AlignCenter);
    CantLoadLabel->setWordWrap(true);
    QFont cantLoadFont(QStringLiteral("Tahoma"));
    cantLoadFont.setPointSize(12);
    cantLoadFont.setBold(true);
    CantLoadLabel->setFont(cantLoadFont);
    QPalette grey = CantLoadLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    CantLoadLabel->setPalette(grey);
    // Shown by LoadMessage when the message file is missing.
    CantLoadPanel->hide();

    // The reply panel reads the viewer's Loaded fields and Entry when its button is pressed.
    ReplyPanel = new TReplyPanel(*this, tasks_, MainPanel);
    ReplyPanel->hide();
    // Decor11 and Decor12 fill the 3-pixel gaps beside MainPanel (x 10 to 13 and 586 to 589) with
    // the window face's own frame, and show only while the reply panel is hidden.
    Decor11 = MakeLabel(this, QStringLiteral("Decor11"), QRect(10, 396, 3, 25), false);
    Decor12 = MakeLabel(this, QStringLiteral("Decor12"), QRect(586, 396, 3, 25), false);
    Decor11->setPixmap(ReplyPictures::FramePiece(ClientSize, Decor11->geometry()));
    Decor12->setPixmap(ReplyPictures::FramePiece(ClientSize, Decor12->geometry()));

    // Initial layout: a 115-high header and no attachment list.
    SetHeaderPanel(115, 0);
}

TViewMsgForm::~TViewMsgForm() {
    // Stops the loader and stores the pictures before the window goes, then hands the window's
    // Slot to ForgetViewer.
    StopImageLoading();
    ForgetViewer(Slot);
}

std::u16string TViewMsgForm::MessageFile(int32_t number) const {
    return MessageFileName(UserDataDir, number);
}

void TViewMsgForm::SetHeaderPanel(int height, int listWidth) {
    // Lays the column out top-down. Example with height 115, no list and the reply panel shown:
    // strip at 115, document 122 to 318, bottom strip 318 to 327, reply panel 327 to 410. With the
    // panel hidden it is placed at 410, below the 410-high panel, and the document reaches 401.
    const int width = MainPanelRect.width();
    HeadnAttachPanel->setGeometry(0, 0, width, height);
    // The subject and the values lose the list's width, leaving them 561 and 471 wide when there
    // is no list.
    MsgSubj->resize(width - listWidth - 12, MsgSubj->height());
    for (QLabel* value : HeadValues)
        value->resize(width - listWidth - 102, value->height());
    Decor6->setGeometry(0, height, width, TopStripHeight);
    const int documentTop = height + TopStripHeight;
    // Relies on the reply panel's visibility being set before this call, as ShowReplyPanel does.
    const int replyTop =
        MainPanelRect.height() - (ReplyPanel->isHidden() ? 0 : TReplyPanel::PanelHeight);
    ReplyPanel->setGeometry(0, replyTop, width, TReplyPanel::PanelHeight);
    const int documentBottom = replyTop - BottomStripHeight;
    MessageWindow->setGeometry(0, documentTop, width, documentBottom - documentTop);
    Decor7->setGeometry(0, documentBottom, width, BottomStripHeight);
    // The two message panels stay above the message view they sit on.
    ProgressPanel->raise();
    CantLoadPanel->raise();
}

void TViewMsgForm::ShowRows(const std::vector<THeaderRow>& rows) {
    // Every row is hidden first, so a shorter header leaves no old rows showing. Rows past
    // MaxHeaderRows are dropped, and visibleRows_ counts the rows shown, for the panel height and
    // for printing.
    visibleRows_ = 0;
    for (int i = 0; i < MaxHeaderRows; ++i) {
        HeadLabels[i]->hide();
        HeadValues[i]->hide();
    }
    for (const THeaderRow& row : rows) {
        if (visibleRows_ == MaxHeaderRows)
            break;
        HeadLabels[visibleRows_]->setText(LangText(QStringLiteral("MsgHead"), Text(row.LabelKey)) +
                                          u':');
        HeadValues[visibleRows_]->setText(Text(row.Value));
        HeadLabels[visibleRows_]->show();
        HeadValues[visibleRows_]->show();
        ++visibleRows_;
    }
}

void TViewMsgForm::ClearDocument() {
    // An empty document owned by the window, so that SetDocument deletes it when it is replaced.
    SetDocument(new TMessageDocument(nullptr, this));
}

void TViewMsgForm::SetDocument(TMessageDocument* document) {
    // The view deletes a document of its own when it gets another one; the
    // message documents belong to the window, which deletes the old one.
    QTextDocument* old = MessageWindow->document();
    // Only documents whose parent is this window are deleted here.
    const bool ours = old && old->parent() == this;
    // A document without a page size is not laid out until the view gives it
    // its width. With the default (unbounded) one, a large message would be
    // laid out twice, once for nothing.
    document->setPageSize(QSizeF(0, 0));
    MessageWindow->setDocument(document);
    // deleteLater frees the old document once control returns to the event loop, not inside this
    // call.
    if (ours)
        old->deleteLater();
}

void TViewMsgForm::ShowPreview() {
    // The preview uses only the list entry: its header rows and subject, no attachments and an
    // empty document.
    ClearDocument();
    AttachmentPanel->ClearRows();
    AttachmentPanel->hide();
    ShowRows(PreviewRows(Entry));
    MsgSubj->setText(Text(Entry.Subj));
    SetHeaderPanel(PreviewPanelHeight(visibleRows_), 0);
}

void TViewMsgForm::ShowMail(const TMailMsg& entry) {
    // Entry is set before show(), since showEvent picks the window icon from Entry.isRSS.
    Entry = entry;
    ProgressPanel->hide();
    CantLoadPanel->hide();
    ShowReplyPanel(true);
    show();
    // A stored file is loaded at once and the reply enabled; otherwise the preview and the
    // animation wait for the get task, whose end arrives through MessageFetched at this window's
    // Slot.
    if (FileExistsW(MessageFile(Entry.Number))) {
        LoadMessage(Entry.Number, LoadingImages);
        ReplyPanel->EnableReply();
        MessageWindow->setFocus();
        return;
    }
    ShowPreview();
    ProgressPanel->show();
    tasks_.AddGetTask(TMailMsgs{Entry}, Slot);
}

void TViewMsgForm::ShowFeedItem(const TMailMsg& entry) {
    // Feed items have no reply panel and no fetch; LoadMessage shows the can't-load panel when the
    // file is missing.
    Entry = entry;
    ShowReplyPanel(false);
    ProgressPanel->hide();
    CantLoadPanel->hide();
    show();
    LoadMessage(Entry.Number, LoadingImages);
    MessageWindow->setFocus();
}

void TViewMsgForm::MessageFetched() {
    // Follows the get task queued by ShowMail; MarkDownloaded, when set, is given the message
    // number.
    ProgressPanel->hide();
    LoadMessage(Entry.Number, LoadingImages);
    ReplyPanel->EnableReply();
    if (MarkDownloaded)
        MarkDownloaded(Entry.Number);
    MessageWindow->setFocus();
}

void TViewMsgForm::StopImageLoading() {
    // Stop is asked only of a running loader, so a second call, from closeEvent and then the
    // destructor, finds nothing to stop.
    if (LoadingImages && ImageLoader)
        ImageLoader->Stop();
    LoadingImages = false;
    ImageLoader = nullptr;
    RemoteImages.clear();
    // Pacing is lifted first, as in ImagesLoaded, so pictures held back by pacing are shown and
    // stored with the rest.
    UnpacePictures();
    StoreDownloadedPictures();
}

void TViewMsgForm::UnpacePictures() {
    // The frame timer is stopped too, so it cannot embed again after unpacing.
    frameTimer_->stop();
    pendingPictures_.Unpace();
}

void TViewMsgForm::ImagesLoaded() {
    // The last replies are shown at once.
    UnpacePictures();
    ShowArrivedPictures();
    // The loader is done: its pointer is dropped, and storing is queued if everything taken has
    // been shown.
    LoadingImages = false;
    ImageLoader = nullptr;
    StoreWhenAllShown();
}

bool TViewMsgForm::PicturesPending() const {
    // True when pictures are waiting to be shown, or have been shown but not stored.
    return pendingPictures_.HasArrived() || pendingPictures_.HasTaken();
}

void TViewMsgForm::StoreDownloadedPictures() {
    ShowArrivedPictures();
    // Storing now makes the pending one-second store needless.
    storeTimer_->stop();
    pendingPictures_.Store();
}

void TViewMsgForm::StoreWhenAllShown() {
    // Stored right after the last picture is shown, so that it is not kept
    // waiting for the file's sync.
    if (!LoadingImages && !pendingPictures_.HasArrived() && pendingPictures_.HasTaken())
        QMetaObject::invokeMethod(this, &TViewMsgForm::StoreDownloadedPictures,
                                  Qt::QueuedConnection);
}

void TViewMsgForm::EmbedDownloadedImage() {
    ShowArrivedPictures();
    // The store timer starts with the first picture shown and is not restarted by later ones.
    if (pendingPictures_.HasTaken() && !storeTimer_->isActive())
        storeTimer_->start();
    // Told again a frame later at the soonest, while more are coming.
    if (LoadingImages && !frameTimer_->isActive()) {
        // Pacing lets up to PacedUpTo replies wait before the callback comes again; the frame
        // timer then lifts it.
        pendingPictures_.Pace(PacedUpTo);
        frameTimer_->start();
    }
    StoreWhenAllShown();
}

void TViewMsgForm::ShowArrivedPictures() {
    if (!pendingPictures_.HasArrived())
        return;
    // Taken before the checks, so pictures that arrive for a view without a message document are
    // dropped.
    const std::vector<TPendingPictures::TShown> shown = pendingPictures_.TakeArrived();
    auto* document = qobject_cast<TMessageDocument*>(MessageWindow->document());
    if (!document || shown.empty())
        return;
    QScrollBar* scroll = MessageWindow->verticalScrollBar();
    // The scroll position is kept, because embedding a picture grows the layout and could move the
    // text under the reader.
    const int position = scroll->value();
    bool changed = false;
    for (const TPendingPictures::TShown& s : shown)
        changed = document->ShowDownloadedPicture(s.Address, s.Picture) || changed;
    if (!changed)
        return;
    // Laid out first, or the scroll range would still be the old one.
    document->documentLayout()->documentSize();
    scroll->setValue(position);
}

void TViewMsgForm::AddRemoteImage(const QString& source) {
    // While a loader runs, its list stays as it is; sources past MaxRemoteImages are ignored.
    if (LoadingImages || RemoteImages.size() >= MaxRemoteImages)
        return;
    // Sources differing only in case count once: "A.PNG" after "a.png" adds nothing.
    for (const std::string& known : RemoteImages)
        if (QString::fromStdString(known).compare(source, Qt::CaseInsensitive) == 0)
            return;
    RemoteImages.push_back(source.toStdString());
}

void TViewMsgForm::LoadMessage(int32_t number, bool loading) {
    const std::u16string file = MessageFile(number);
    // A missing file leaves the old document in place and shows the can't-load panel.
    if (!FileExistsW(file)) {
        ProgressPanel->hide();
        CantLoadPanel->show();
        return;
    }
    AttachmentPanel->hide();
    // With loading true the running loader, its list and the pending pictures are kept; with false
    // they are stopped, so this message starts afresh.
    if (!loading)
        StopImageLoading();
    AttachmentPanel->ClearRows();

    message_ = std::make_shared<TMimeMessage>();
    message_->LoadFromFile(file);
    auto* document = new TMessageDocument(message_, this);
    // The document reports remote sources while it is built; AddRemoteImage collects them unless a
    // loader is running.
    document->RemotePictureWanted = [this](const QString& source) { AddRemoteImage(source); };
    {
        // The builder lives only in this block, so it is gone before SizePlaceholders runs.
        TDocumentBuilder builder(*document);
        for (const TBodyText& body : BodyTexts(*message_)) {
            if (body.Html)
                builder.AddHtml(body.Text);
            else
                builder.AddPlainText(body.Text);
        }
        // Attached pictures follow the bodies, each named by its part index, so part 3 becomes
        // "ostrel-attached:3"; parts that give no image are skipped.
        for (int index : AttachedPictureParts(*message_)) {
            const QImage picture = PartPicture(*message_->Part(index));
            if (!picture.isNull())
                builder.AddPicture(picture, QStringLiteral("ostrel-attached:%1").arg(index));
        }
    }
    document->SizePlaceholders();
    // The addresses are known now; the first download need not wait for the
    // header rows and the layout (the viewer hears of arrived pictures only
    // through events queued behind them anyway).
    if (!loading && !RemoteImages.empty() && ImageLoaderOptions) {
        // The loader gets the message file, the Temp folder under UserDataDir and the mailbox in
        // which pendingPictures_ collects replies.
        ImageLoader =
            TLoadImgsThread::Start(this, RemoteImages, ImageLoaderOptions(),
                                   {file, UserDataDir + u"/Temp", pendingPictures_.Mailbox()});
        LoadingImages = true;
    }

    // The header is read from the file again, on its own; LoadedSender and LoadedThread are what
    // the reply panel answers.
    TMyMessage header(true, "Ostrel v2.0");
    header.LoadFromFile(file);
    LoadedSubject = header.Subject;
    LoadedFrom = header.From.DisplayText();
    LoadedSender = AnsweredSenderOfFile(file);
    LoadedThread = ReplyThreadOfFile(file);
    MsgSubj->setText(Text(header.Subject));
    SetTitle(Text(header.Subject));
    ShowRows(MessageRows(header));

    // Feed items never show attachments, and the && keeps Fill from running for them at all.
    const bool attachments = !Entry.isRSS && AttachmentPanel->Fill(*message_, number, file) > 0;
    AttachmentPanel->setVisible(attachments);
    SetHeaderPanel(HeaderPanelHeight(visibleRows_, attachments),
                   attachments ? TAttachmentPanel::PanelWidth : 0);

    // The document is set last, after the layout, and is then shown from the top.
    SetDocument(document);
    MessageWindow->verticalScrollBar()->setValue(0);
}

void TViewMsgForm::ShowReplyPanel(bool shown) {
    // The frame pieces stand in for the reply panel while it is hidden; the layout is redone at
    // the current header height and list width.
    ReplyPanel->setVisible(shown);
    Decor11->setVisible(!shown);
    Decor12->setVisible(!shown);
    SetHeaderPanel(HeadnAttachPanel->height(),
                   AttachmentPanel->isHidden() ? 0 : TAttachmentPanel::PanelWidth);
}

void TViewMsgForm::CloseBtnClick() {
    close();
}

void TViewMsgForm::DelMsgBtnClick() {
    // Feed items cannot be deleted; a mail is deleted only when Ask, with question 6, answers
    // true.
    if (Entry.isRSS)
        return;
    if (Ask(6, 2, this))
        tasks_.AddDeleteTask(TMailMsgs{Entry});
}

void TViewMsgForm::SaveMsgBtnClick() {
    // Pictures that have been shown but not yet stored are stored before the file is saved.
    StoreDownloadedPictures();
    SaveMessageAs(this, MessageFile(Entry.Number), MsgSubj->text());
}

std::vector<TPrintHeaderRow> TViewMsgForm::PrintRows() const {
    // The rows as shown, with their translated labels and colons.
    std::vector<TPrintHeaderRow> rows;
    for (int i = 0; i < visibleRows_; ++i)
        rows.push_back({HeadLabels[i]->text(), HeadValues[i]->text()});
    return rows;
}

void TViewMsgForm::PrintBtnClick() {
    // Prints the document in the view, with whatever pictures it has embedded so far.
    PrintMessage(this, *MessageWindow->document(), PrintRows(), MsgSubj->text(),
                 MessageFile(Entry.Number));
}

void TViewMsgForm::MessageWindowJump(const QUrl& target) {
    // LinkToOpen may give an empty URL, and then nothing is opened.
    const QUrl url = LinkToOpen(target.toString());
    if (!url.isEmpty() && OpenLink)
        OpenLink(url);
}

void TViewMsgForm::showEvent(QShowEvent* e) {
    TSkinnedForm::showEvent(e);
    // The icon is set at every show, so it follows Entry.isRSS.
    setWindowIcon(ViewerPictures::WindowIcon(Entry.isRSS));
    if (!placed_) {
        // Centred in the work area the first time only, and later shows keep the place; a
        // 1920-wide area at x 0 puts a 599-wide window at x 660.
        const QRect area = WorkArea();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
        placed_ = true;
    }
}

void TViewMsgForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TSkinnedForm::keyPressEvent(e);
}

void TViewMsgForm::closeEvent(QCloseEvent* e) {
    // Loading is stopped before the window closes; the destructor's later call finds nothing left
    // to stop.
    StopImageLoading();
    TSkinnedForm::closeEvent(e);
}
