/*
 * Builds the reply panel and carries out its button. The constructor makes three decor labels, the
 * button and a disabled reply box, and resizeEvent lays them out around fixed band heights.
 * ReplyBtnClick runs CheckReply on the box's text and on the viewer's LoadedSender and Entry
 * account, then either informs the user or hands a TReplyDraft to the task queue. Escape in the
 * box is caught by an event filter and closes the viewer.
 */
#include "reading/ReplyPanel.h"

#include "core/Accounts.h"
#include "core/DateTime.h"
#include "message/ReplyComposer.h"
#include "reading/QuickReply.h"
#include "reading/ReadingTasks.h"
#include "reading/ReplyPictures.h"
#include "reading/ViewMsgForm.h"
#include "ui/Dialogs.h"
#include "ui/MyButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// Heights of the top band and bottom strip and width of the button stand, matching ReplyPictures'
// pictures; resizeEvent gives the reply box what is left.
constexpr int TopBandHeight = 16;
constexpr int BottomStripHeight = 9;
constexpr int StandWidth = 76;
// The button spans x 514 to 560 and y 21 to 68 inside the panel, within the stand, which starts at
// 573 - 76 = 497 on a 573-wide panel.
constexpr QRect ReplyBtnRect(514, 21, 46, 47);

// Scaled contents make the pixmap follow the label's size until resizeEvent redraws each picture
// at the new size.
QLabel* MakeDecor(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setScaledContents(true);
    return l;
}

} // namespace

TReplyPanel::TReplyPanel(TViewMsgForm& viewer, ReadingTasks& tasks, QWidget* parent)
    : QWidget(parent), viewer_(viewer), tasks_(tasks) {
    setObjectName(QStringLiteral("ReplyPanel"));
    Decor8 = MakeDecor(this, QStringLiteral("Decor8"));
    Decor9 = MakeDecor(this, QStringLiteral("Decor9"));
    Decor10 = MakeDecor(this, QStringLiteral("Decor10"));

    ReplyBtn = new TMyButton(this);
    ReplyBtn->setObjectName(QStringLiteral("ReplyBtn"));
    ReplyBtn->setGeometry(ReplyBtnRect);
    ReplyBtn->SetBtnASimple(ReplyPictures::ReplyButton(0));
    ReplyBtn->SetBtnHiLited(ReplyPictures::ReplyButton(1));
    ReplyBtn->SetBtnPressed(ReplyPictures::ReplyButton(2));
    ReplyBtn->OnClick = [this](TMyButton*, int, int) { ReplyBtnClick(); };

    ReplyWindow = new QPlainTextEdit(this);
    ReplyWindow->setObjectName(QStringLiteral("ReplyWindow"));
    ReplyWindow->setFrameShape(QFrame::NoFrame);
    ReplyWindow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ReplyWindow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ReplyWindow->setTabChangesFocus(true);
    // White base in every colour group, so the box keeps a white background while it is disabled,
    // before the message arrives.
    QPalette white = ReplyWindow->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        white.setColor(group, QPalette::Base, Qt::white);
    ReplyWindow->setPalette(white);
    // Disabled until EnableReply; ReplyBtnClick does nothing meanwhile.
    ReplyWindow->setEnabled(false);
    // The panel filters the box's key presses to catch Escape.
    ReplyWindow->installEventFilter(this);

    // Without a parent the panel takes 573, MainPanel's width, as its width.
    resize(parent ? parent->width() : 573, PanelHeight);
}

void TReplyPanel::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    // Example for 573 x 83: middle is 83 - 16 - 9 = 58; the box gets 0 to 497 across and 16 to 74
    // down, the stand 497 to 573, the bottom strip 74 to 83.
    const int middle = h - TopBandHeight - BottomStripHeight;
    Decor8->setGeometry(0, 0, w, TopBandHeight);
    Decor8->setPixmap(ReplyPictures::TopBand(Decor8->size()));
    Decor9->setGeometry(0, h - BottomStripHeight, w, BottomStripHeight);
    Decor9->setPixmap(ReplyPictures::BottomStrip(Decor9->size()));
    Decor10->setGeometry(w - StandWidth, TopBandHeight, StandWidth, middle);
    Decor10->setPixmap(ReplyPictures::ButtonStand(Decor10->size()));
    ReplyWindow->setGeometry(0, TopBandHeight, w - StandWidth, middle);
    // Keeps the button above the stand picture it sits on.
    ReplyBtn->raise();
}

void TReplyPanel::EnableReply() {
    ReplyWindow->setEnabled(true);
}

void TReplyPanel::ReplyBtnClick() {
    if (!ReplyWindow->isEnabled())
        return;
    // The text is read again at each click; the sender and account come from what the viewer
    // loaded, not from what it displays.
    const TReplyCheck check = CheckReply(ReplyWindow->toPlainText().toStdU16String(),
                                         viewer_.LoadedSender, viewer_.Entry.Acnt, AccountTable);
    if (check == TReplyCheck::Send) {
        SendReply();
        return;
    }
    // The failing check picks the message number: 23, 24 or 16.
    Inform(ReplyCheckMessage(check), 2, &viewer_);
    // Only an empty text sends the focus back to the box, where the user can type.
    if (check == TReplyCheck::EmptyText)
        ReplyWindow->setFocus();
}

void TReplyPanel::SendReply() {
    // The account is found again by number because SendReply is public and may run without the
    // check; the position is also what AddSendTask takes.
    const int32_t position = AccountPosition(AccountTable, viewer_.Entry.Acnt);
    if (position < 0)
        return;
    TReplyDraft draft;
    // The draft gathers the account, what the viewer loaded and the box's text as they are at this
    // moment.
    draft.Account = AccountTable[static_cast<size_t>(position)];
    draft.AnsweredSubject = viewer_.LoadedSubject;
    draft.AnsweredFrom = viewer_.LoadedSender;
    draft.Thread = viewer_.LoadedThread;
    draft.Text = ReplyWindow->toPlainText().toStdU16String();
    // The signature file is left to the send task: read here, a slow disk or
    // a huge file would hold the window.
    draft.Date = Now();
    tasks_.AddSendTask(position, draft);
}

bool TReplyPanel::ReplyWindowKeyDown(QKeyEvent* e) {
    // Returns true only for Escape, which the filter then swallows; every other key reaches the
    // box.
    if (e->key() != Qt::Key_Escape)
        return false;
    viewer_.close();
    return true;
}

bool TReplyPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses of the reply box are looked at; all other events go on to QWidget's filter.
    if (watched == ReplyWindow && event->type() == QEvent::KeyPress)
        return ReplyWindowKeyDown(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}
