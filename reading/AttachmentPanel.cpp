/*
 * A fixed-size widget that shows a two-column list of a message's attachments in a frame drawn in
 * code, with a popup to open or save the selected one. Fill lists the rows and keeps the path of
 * the message file. Opening and saving later load that file again, find the part by its stored
 * index, its row and its name, and write the part's content out. The opener and the save dialog
 * are replaceable function members; the constructor sets them to the desktop and AskSaveFileName.
 * Escape in the list calls CloseRequested instead of reaching the list.
 */
#include "reading/AttachmentPanel.h"

#include "core/AppPaths.h"
#include "core/FileUtils.h"
#include "core/TextUtils.h"
#include "message/MimeMessage.h"
#include "reading/AttachmentFiles.h"
#include "reading/AttachmentFrame.h"
#include "reading/AttachmentParts.h"
#include "reading/AttachmentRules.h"
#include "ui/LangText.h"
#include "ui/SkinnedForm.h"

#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Item data roles: the part's index in the message and the record number given to Fill, both
// stored on column 0.
constexpr int kPartIndexRole = Qt::UserRole;
constexpr int kNumberRole = Qt::UserRole + 1;

QLabel* FramePiece(QWidget* parent, const char* name, const QPixmap& picture, QRect where) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(picture);
    label->setGeometry(where);
    return label;
}

} // namespace

TAttachmentPanel::TAttachmentPanel(QWidget* parent) : QWidget(parent) {
    ApplyWindowFont(this);
    setFixedSize(PanelWidth, PanelHeight);

    // The four frame labels tile exactly around this rectangle. Top and bottom span the full
    // width, and left and right fill the gaps beside the list at the list's height.
    const QRect list = AttachmentFrameInside(QSize(PanelWidth, PanelHeight));
    const TAttachmentFramePictures frame = AttachmentFrame(QSize(PanelWidth, PanelHeight));
    Decor13 = FramePiece(this, "Decor13", frame.Top, QRect(0, 0, PanelWidth, list.top()));
    Decor14 =
        FramePiece(this, "Decor14", frame.Left, QRect(0, list.top(), list.left(), list.height()));
    Decor15 = FramePiece(
        this, "Decor15", frame.Right,
        QRect(list.right() + 1, list.top(), PanelWidth - list.right() - 1, list.height()));
    Decor16 = FramePiece(this, "Decor16", frame.Bottom,
                         QRect(0, list.bottom() + 1, PanelWidth, PanelHeight - list.bottom() - 1));

    AttachmentList = new QTreeWidget(this);
    AttachmentList->setObjectName(QStringLiteral("AttachmentList"));
    AttachmentList->setGeometry(list);
    AttachmentList->setFrameShape(QFrame::NoFrame);
    AttachmentList->setRootIsDecorated(false);
    AttachmentList->setItemsExpandable(false);
    AttachmentList->setUniformRowHeights(true);
    AttachmentList->setSortingEnabled(false);
    AttachmentList->setSelectionMode(QAbstractItemView::SingleSelection);
    AttachmentList->setSelectionBehavior(QAbstractItemView::SelectRows);
    AttachmentList->setAllColumnsShowFocus(true);
    AttachmentList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AttachmentList->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette pal = AttachmentList->palette();
    pal.setColor(QPalette::Base, Qt::white);
    AttachmentList->setPalette(pal);
    AttachmentList->setColumnCount(2);
    AttachmentList->setHeaderLabels({LangText(QStringLiteral("MsgHead"), QStringLiteral("Attach")),
                                     LangText(QStringLiteral("MsgHead"), QStringLiteral("Size"))});
    QHeaderView* header = AttachmentList->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(0, 140);
    header->resizeSection(1, 62);
    AttachmentList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The filter sees the list's key presses so that Escape can call CloseRequested.
    AttachmentList->installEventFilter(this);

    AttachPopup = new QMenu(this);
    AttachPopup->setObjectName(QStringLiteral("AttachPopup"));
    n0000 = AttachPopup->addAction(LangText(QStringLiteral("ViewMsg"), QStringLiteral("OpenAtt")));
    n0000->setObjectName(QStringLiteral("n0000"));
    n0001 = AttachPopup->addAction(LangText(QStringLiteral("ViewMsg"), QStringLiteral("SaveAtt")));
    n0001->setObjectName(QStringLiteral("n0001"));
    AttachPopup->setDefaultAction(n0000);
    svAttDlg_ = LangText(QStringLiteral("ViewMsg"), QStringLiteral("SvAttDlg"));

    connect(n0000, &QAction::triggered, this, [this]() { n0000Click(); });
    connect(n0001, &QAction::triggered, this, [this]() { n0001Click(); });
    // A double click goes through n0000Click and its checks, the same as the Open item.
    connect(AttachmentList, &QTreeWidget::itemDoubleClicked, this, [this]() { n0000Click(); });
    // Whether each item is enabled is worked out every time the popup is about to show.
    connect(AttachPopup, &QMenu::aboutToShow, this, [this]() { AttachPopupPopup(); });
    connect(AttachmentList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowPopup(pos); });

    OpenFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    AskSaveFileName = ::AskSaveFileName;
}

int TAttachmentPanel::Fill(const TMimeMessage& message, int32_t number,
                           const std::u16string& messageFile) {
    // Rows of an earlier message are dropped first. Each new row keeps the part index and the
    // given number for later lookups.
    ClearRows();
    messageFile_ = messageFile;
    for (const TAttachmentRow& row : AttachmentRows(message)) {
        auto* item = new QTreeWidgetItem(AttachmentList);
        item->setText(0, QString::fromStdU16String(row.FileName));
        item->setText(1, QString::fromStdU16String(SizeToText(row.Size)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, kPartIndexRole, row.PartIndex);
        item->setData(0, kNumberRole, number);
    }
    return RowCount();
}

void TAttachmentPanel::ClearRows() {
    AttachmentList->clear();
}

int TAttachmentPanel::RowCount() const {
    return AttachmentList->topLevelItemCount();
}

void TAttachmentPanel::AttachPopupPopup() {
    QTreeWidgetItem* item = AttachmentList->currentItem();
    // A current item that is not selected enables neither entry. Open also stays disabled for any
    // name that IsDangerousAttachment flags.
    const bool usable = item && item->isSelected();
    n0000->setEnabled(usable && !IsDangerousAttachment(item->text(0).toStdU16String()));
    n0001->setEnabled(usable);
}

void TAttachmentPanel::ShowPopup(const QPoint& pos) {
    AttachPopup->popup(AttachmentList->viewport()->mapToGlobal(pos));
}

bool TAttachmentPanel::LoadCurrentPart(TMimeMessage& message, const TMimePart*& part) const {
    QTreeWidgetItem* item = AttachmentList->currentItem();
    // The message is read from disk again for each open or save. A missing file or a failed load
    // gives false, and nothing happens.
    if (!item || !FileExistsW(messageFile_))
        return false;
    if (!message.LoadFromFile(messageFile_))
        return false;
    // FindAttachmentPart gets the stored part index, the row's position and its shown name to
    // locate the part.
    part = FindAttachmentPart(message, item->data(0, kPartIndexRole).toInt(),
                              AttachmentList->indexOfTopLevelItem(item),
                              item->text(0).toStdU16String());
    return part != nullptr;
}

void TAttachmentPanel::n0000Click() {
    QTreeWidgetItem* item = AttachmentList->currentItem();
    if (!item || !item->isSelected())
        return;
    TMimeMessage message;
    const TMimePart* part = nullptr;
    if (!LoadCurrentPart(message, part))
        return;
    const std::u16string name = item->text(0).toStdU16String();
    // Checked again here because a double click reaches this method without going through the
    // popup's enabled state.
    if (IsDangerousAttachment(name))
        return;
    // The file goes into a new private folder under the Temp folder of the user data folder. An
    // empty path, or a file that is no longer there, opens nothing.
    const std::u16string path =
        WriteAttachmentForOpening(part->Content, name, UserDataDir + u"/Temp");
    if (!path.empty() && FileExistsW(path) && OpenFile)
        OpenFile(QString::fromStdU16String(path));
}

void TAttachmentPanel::n0001Click() {
    TMimeMessage message;
    const TMimePart* part = nullptr;
    if (!LoadCurrentPart(message, part))
        return;
    // LoadCurrentPart returned true, so a current item exists here.
    const std::u16string name = AttachmentList->currentItem()->text(0).toStdU16String();
    // The dialog's filter and default suffix come from the attachment's name. The suggested name
    // is the same disk name an opened copy would get.
    const TAttachmentSaveFilter filter = AttachmentSaveFilter(name);
    TSaveFileRequest request;
    request.Title = svAttDlg_;
    request.Filter = QtFileFilter(QString::fromStdU16String(filter.Filter));
    request.SuggestedName = QString::fromStdU16String(AttachmentDiskName(name));
    request.DefaultSuffix = QString::fromStdU16String(filter.DefaultExt);
    const QString target = AskSaveFileName ? AskSaveFileName(window(), request) : QString();
    // A cancelled dialog gives an empty name, and nothing is written.
    if (!target.isEmpty())
        SaveAttachmentFile(part->Content, target.toStdU16String());
}

bool TAttachmentPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only Escape in the list is taken. It is consumed even when CloseRequested is not set, so the
    // list never sees it.
    if (watched == AttachmentList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (CloseRequested)
            CloseRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
