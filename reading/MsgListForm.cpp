/*
 * Builds a skinned window of four decoration labels, three image buttons and a table view whose
 * model and delegate both read this form's `rows_` and `AccountTable`. ShowMessages fills `rows_`
 * from the store, marks what it read as listed, rebuilds the model and brings the window up.
 * Double-click, Return, Enter and the Get button all go through MsgsListDblClick, which hands a
 * copy of the current entry to OpenViewer. Closing, by button, Escape or otherwise, runs
 * FormClose, which empties the rows and, unless unlisted records remain, the incoming store.
 */
#include "reading/MsgListForm.h"

#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "online/IncomingStore.h"
#include "online/UnlistedRecords.h"
#include "reading/ListPictures.h"
#include "reading/MsgListDelegate.h"
#include "reading/MsgListModel.h"
#include "reading/ReadingTasks.h"
#include "ui/CaptionLabel.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <algorithm>
#include <filesystem>

namespace {

// Passed both to the base form as its client size and to MsgListDecor with each label's rectangle.
constexpr QSize ClientSize(584, 403);

} // namespace

TMsgListForm::TMsgListForm(ReadingTasks& tasks, QWidget* parent)
    : TSkinnedForm(parent, ClientSize), tasks_(tasks) {
    setObjectName(QStringLiteral("MsgListForm"));
    // A window of its own rather than a dialog: it gets a task-bar button.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    // The four labels frame the list at (24, 86, 536, 267): a top band 86 high, side strips 24
    // wide, a bottom band 50 high; 86 + 267 + 50 = 403 and 24 + 536 + 24 = 584.
    Decor1 = MakeDecor("Decor1", QRect(0, 0, 584, 86));
    Decor2 = MakeDecor("Decor2", QRect(0, 86, 24, 267));
    Decor3 = MakeDecor("Decor3", QRect(560, 86, 24, 267));
    Decor4 = MakeDecor("Decor4", QRect(0, 353, 584, 50));
    // raise puts the caption on top of its siblings, so the decor labels made just above do not
    // cover it.
    Capt()->raise();

    // Three faces per button, matching the indexes MakeButton sets: 0 normal, 1 highlighted, 2
    // pressed.
    for (int look = 0; look < 3; ++look) {
        closeFaces_.append(CloseButtonFace(look));
        getFaces_.append(GetMsgButtonFace(look));
        delFaces_.append(DelMsgButtonFace(look));
    }
    // Each button gets a pointer to a member face list, not a copy of it.
    CloseBtn = MakeButton("CloseBtn", QRect(561, 6, 12, 13), &closeFaces_);
    GetMsgBtn = MakeButton("GetMsgBtn", QRect(30, 28, 46, 47), &getFaces_);
    DelMsgBtn = MakeButton("DelMsgBtn", QRect(508, 28, 46, 47), &delFaces_);
    CloseBtn->OnClick = [this](TMyButton*, int, int) { CloseBtnClick(); };
    GetMsgBtn->OnClick = [this](TMyButton*, int, int) { GetMsgBtnClick(); };
    DelMsgBtn->OnClick = [this](TMyButton*, int, int) { DelMsgBtnClick(); };

    // Model and delegate keep references to `rows_` and `AccountTable`, so every change to the row
    // count or the tags must go through model_->Rebuild for the view to learn of it.
    model_ = new TMsgListModel(rows_, AccountTable, this);
    delegate_ = new TMsgListDelegate(rows_, AccountTable, this);
    MsgsList = new QTableView(this);
    MsgsList->setObjectName(QStringLiteral("MsgsList"));
    MsgsList->setGeometry(24, 86, 536, 267);
    MsgsList->setFrameShape(QFrame::NoFrame);
    MsgsList->setShowGrid(true);
    MsgsList->setWordWrap(false);
    MsgsList->setTabKeyNavigation(false);
    MsgsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MsgsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MsgsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MsgsList->horizontalHeader()->hide();
    MsgsList->verticalHeader()->hide();
    // Every row is as tall as the painting needs; fixed sizes also spare the
    // view from asking each of ten thousand rows for its height.
    MsgsList->verticalHeader()->setMinimumSectionSize(1);
    MsgsList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MsgsList->verticalHeader()->setDefaultSectionSize(TMsgListDelegate::RowHeight);
    MsgsList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QFont listFont(QStringLiteral("Tahoma"));
    listFont.setPixelSize(11);
    MsgsList->setFont(listFont);
    MsgsList->setModel(model_);
    MsgsList->setItemDelegate(delegate_);
    // Starting width only; the event filter resets it to the view's width minus 23 on every resize
    // of the list.
    MsgsList->setColumnWidth(0, 532);
    // Lets eventFilter see the list's resizes and its Return, Enter and Escape keys before the
    // table handles them.
    MsgsList->installEventFilter(this);
    connect(MsgsList, &QAbstractItemView::doubleClicked, this, [this] { MsgsListDblClick(); });

    // What the program does once at start for this window.
    SetTitle(LangText("MsgList", "Title"));
    // The list starts empty and stays hidden until ShowMessages.
    ClearMessages();
    // Records an earlier run stored and never listed stay for the root to
    // announce: their identifiers are marked seen already.
    if (FindUnlistedRecords(UserDataDir).Count == 0)
        ClearIncoming(UserDataDir);
}

QLabel* TMsgListForm::MakeDecor(const char* name, QRect geometry) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setPixmap(MsgListDecor(ClientSize, geometry));
    return label;
}

TMyButton* TMsgListForm::MakeButton(const char* name, QRect geometry, const QList<QPixmap>* faces) {
    auto* b = new TMyButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->SetImageList(faces);
    b->SetIndexASimple(0);
    b->SetIndexHiLited(1);
    b->SetIndexPressed(2);
    return b;
}

// ReadStore appends only numbers not held yet, so calling this again adds only new records. The
// highest number is taken over every entry held, not only the new ones: entries 3, 7 and 5 give 7.
void TMsgListForm::ShowMessages() {
    rows_.ReadStore(HeadersFileName(UserDataDir), DefAcntIndex);
    int32_t highest = 0;
    for (const TMailMsg& entry : rows_.Messages())
        highest = std::max(highest, entry.Number);
    MarkListedUpTo(UserDataDir, highest);
    // The reset drops the view's selection and current row along with the old rows.
    model_->Rebuild([this] { rows_.BuildRows(AccountTable); });
    show();
    raise();
    activateWindow();
    MsgsList->setFocus();
}

void TMsgListForm::ClearMessages() {
    model_->Rebuild([this] { rows_.Clear(); });
}

// Row count and tags stay the same, so a repaint is enough: the delegate draws the entry's new
// picture index.
void TMsgListForm::MarkDownloaded(int32_t number) {
    rows_.MarkDownloaded(number);
    MsgsList->viewport()->update();
}

void TMsgListForm::CloseBtnClick() {
    close();
}

void TMsgListForm::GetMsgBtnClick() {
    MsgsListDblClick();
}

// Shared by double-click, the Get button and Return/Enter. Acts only when the current row is also
// selected, so a row the user has just deselected with Ctrl-click opens nothing.
void TMsgListForm::MsgsListDblClick() {
    const QModelIndex current = MsgsList->currentIndex();
    if (!current.isValid() || !MsgsList->selectionModel()->isSelected(current))
        return;
    const TMailMsg* entry = rows_.EntryOf(rows_.Rows()[static_cast<size_t>(current.row())]);
    // A header row has no entry.
    if (!entry)
        return;
    // `entry` points into the entries of `rows_`, which ReadStore may reallocate and Clear
    // empties, so the viewer is given this copy.
    const TMailMsg copy = *entry;
    // A feed item can be opened only from its stored message file; without the file nothing
    // happens.
    if (copy.isRSS) {
        std::error_code ec;
        if (!std::filesystem::exists(WideToUtf8(MessageFileName(UserDataDir, copy.Number)), ec))
            return;
    }
    if (OpenViewer)
        OpenViewer(copy);
}

// Only mail entries can be deleted: header rows give no entry and feed items are skipped. No task
// is added when nothing is left or the user declines.
void TMsgListForm::DelMsgBtnClick() {
    std::vector<int> selected;
    for (const QModelIndex& index : MsgsList->selectionModel()->selectedRows())
        selected.push_back(index.row());
    // Sorted so the entries reach the task in list order, whatever order they were selected in.
    std::sort(selected.begin(), selected.end());
    TMailMsgs chosen;
    for (int row : selected) {
        const TMailMsg* entry = rows_.EntryOf(rows_.Rows()[static_cast<size_t>(row)]);
        if (entry && !entry->isRSS)
            chosen.push_back(*entry);
    }
    if (!chosen.empty() && Ask(6, 2, this))
        tasks_.AddDeleteTask(chosen);
}

// The view has no headers, so this single column is the whole row.
void TMsgListForm::MsgsListResize() {
    MsgsList->setColumnWidth(0, MsgsList->width() - 23);
}

// Centres the window in the work area on each show: a 584 × 403 window in a 1920 × 1040 area goes
// to (668, 318).
void TMsgListForm::showEvent(QShowEvent* e) {
    const QRect area = WorkArea();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    TSkinnedForm::showEvent(e);
}

// Reached through closeEvent only, so every way of closing clears the list and, unless unlisted
// records remain, the store.
void TMsgListForm::FormClose() {
    ClearMessages();
    // Records an earlier run stored and never listed stay for the root to
    // announce: their identifiers are marked seen already.
    if (FindUnlistedRecords(UserDataDir).Count == 0)
        ClearIncoming(UserDataDir);
}

void TMsgListForm::closeEvent(QCloseEvent* e) {
    FormClose();
    TSkinnedForm::closeEvent(e);
}

// Handles Escape only while the form itself has the focus; while the list has it, eventFilter
// closes the window.
void TMsgListForm::keyPressEvent(QKeyEvent* e) {
    // A dialog would only hide on Escape; the list closes, which empties the store.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TSkinnedForm::keyPressEvent(e);
}

bool TMsgListForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MsgsList) {
        // A resize is not consumed, so the table still resizes itself; the column follows its new
        // width.
        if (event->type() == QEvent::Resize) {
            MsgsListResize();
        } else if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                MsgsListDblClick();
                // Consumed so the table does not act on the key as well.
                return true;
            case Qt::Key_Escape:
                close();
                return true;
            default:
                break;
            }
        }
    }
    return TSkinnedForm::eventFilter(watched, event);
}
