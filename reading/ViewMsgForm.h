#pragma once
// The message viewer: one stored message or feed item in a window of its
// own, with its subject, up to five header rows, the body as a document
// (plain text with its links, HTML with the message's own pictures, attached
// pictures under it) and the delete button. A mail message whose file is not
// fetched yet shows the stored header and a progress animation while the
// worker fetches it. Several viewers may be open at once; each is registered
// in OpenViewers, deletes itself when closed and leaves its slot then.
// Mail has the reply box under the document (reading/ReplyPanel.h).
// Main thread only.

#include "message/MimeMessage.h"
#include "message/MyMsgAddresses.h"
#include "message/ReplyThread.h"
#include "net/HttpClient.h"
#include "online/MailMsg.h"
#include "reading/HeaderRows.h"
#include "reading/MessagePrinting.h"
#include "reading/PendingPictures.h"
#include "ui/SkinnedForm.h"

#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTimer;
class TAttachmentPanel;
class TMessageBrowser;
class TMessageDocument;
class TMyButton;
class TLoadImgsThread;
class TProgressAnimation;
class TReplyPanel;
class ReadingTasks;

class TViewMsgForm : public TSkinnedForm {
    Q_OBJECT
public:
    explicit TViewMsgForm(ReadingTasks& tasks, QWidget* parent = nullptr);
    ~TViewMsgForm() override;

    // Shows a mail entry; fetches its message when the file is missing.
    void ShowMail(const TMailMsg& entry);
    // Shows a feed item (its file is written with its record).
    void ShowFeedItem(const TMailMsg& entry);
    // The slot RegisterViewer gave this viewer.
    void SetSlot(int32_t slot) { Slot = slot; }
    // The fetch task of this viewer's slot has finished.
    void MessageFetched();
    // Builds the whole window from the message file of record `number`;
    // with `loading` true a running picture loader goes on.
    void LoadMessage(int32_t number, bool loading);
    // Stops the picture loader and forgets the addresses it was to load.
    void StopImageLoading();
    // Replies the loader dropped into the mailbox have been decoded (and
    // kept under Temp when they are pictures) off the main thread, on the
    // loader's while the server worked on its next request. The pictures
    // are shown (at the same scroll position); the message file takes the
    // pictures that arrive close together with one rewrite, at the latest a
    // second later, when the loader ends or stops, and before the message is
    // saved. While the loader runs, this runs at most once a frame
    // (PictureFrame), unless a few replies wait already: pictures arrived
    // meanwhile wait for it and are shown together.
    void EmbedDownloadedImage();
    static constexpr int PictureFrame = 16; // ms
    // The loader has been through every address.
    void ImagesLoaded();
    // Downloaded pictures are still to be shown or stored in the message
    // file.
    bool PicturesPending() const;
    // Downloaded pictures have arrived and are not shown yet.
    bool PicturesToShow() const { return pendingPictures_.HasArrived(); }

    // Told when a fetched message has been shown, with its number.
    std::function<void(int32_t number)> MarkDownloaded;
    // Opens a link the user clicked (the desktop's browser); tests replace it.
    std::function<void(const QUrl&)> OpenLink;
    // The HTTP settings of the picture loader, asked each time one starts;
    // tests let it reach their own server on loopback, or empty it so that
    // no loader starts.
    std::function<THttpOptions()> ImageLoaderOptions;

    int32_t Slot = -1;
    TMailMsg Entry;
    std::u16string LoadedSubject;
    std::u16string LoadedFrom;
    // Whom a reply goes to: the mailboxes of the loaded message's From field
    // (LoadedFrom is only its display, cut at every comma).
    TMyMsgAddresses LoadedSender;
    // The loaded message's place in its thread, for the reply's thread fields.
    TReplyThread LoadedThread;
    // Web addresses (UTF-8) of pictures the HTML asked for, each once
    // (compared without regard to case), in the order asked; the first
    // MaxRemoteImages only. A mail may name thousands, each a request to a
    // stranger's server, a file under Temp and a part of the message file:
    // the others keep their placeholders.
    static constexpr std::size_t MaxRemoteImages = 100;
    std::vector<std::string> RemoteImages;
    bool LoadingImages = false;
    TLoadImgsThread* ImageLoader = nullptr;

    // The controls, named as the window's parts.
    TMyButton* CloseBtn;
    TMyButton* SaveMsgBtn;
    TMyButton* PrintBtn;
    TMyButton* DelMsgBtn;
    QWidget* MainPanel;
    QWidget* HeadnAttachPanel;
    QLabel* MsgSubj;
    QLabel* HeadLabels[MaxHeaderRows];
    QLabel* HeadValues[MaxHeaderRows];
    TAttachmentPanel* AttachmentPanel;
    QLabel* Decor6;
    QLabel* Decor7;
    TMessageBrowser* MessageWindow;
    QWidget* ProgressPanel;
    TProgressAnimation* ProgressImage;
    QWidget* CantLoadPanel;
    QLabel* CantLoadLabel;
    TReplyPanel* ReplyPanel;
    // Pieces of the side frames, shown only while the reply panel is hidden.
    QLabel* Decor11;
    QLabel* Decor12;

    // Rows shown in the header panel.
    int VisibleRows() const { return visibleRows_; }
    // The message the document was built from (empty before LoadMessage).
    const TMimeMessage* LoadedMessage() const { return message_.get(); }

    // The header rows as shown, for the printed header block.
    std::vector<TPrintHeaderRow> PrintRows() const;

    void CloseBtnClick();
    void DelMsgBtnClick();
    void SaveMsgBtnClick();
    void PrintBtnClick();
    void MessageWindowJump(const QUrl& target);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowPreview();
    void ShowReplyPanel(bool shown);
    void ShowRows(const std::vector<THeaderRow>& rows);
    void SetHeaderPanel(int height, int listWidth);
    void ClearDocument();
    void SetDocument(TMessageDocument* document);
    void AddRemoteImage(const QString& source);
    std::u16string MessageFile(int32_t number) const;
    // Shows the pictures arrived so far.
    void ShowArrivedPictures();
    void UnpacePictures();
    // Everything arrived.
    void StoreDownloadedPictures();
    void StoreWhenAllShown();

    ReadingTasks& tasks_;
    std::shared_ptr<TMimeMessage> message_;
    TPendingPictures pendingPictures_;
    QTimer* storeTimer_;
    QTimer* frameTimer_;
    int visibleRows_ = 0;
    bool placed_ = false;
};
