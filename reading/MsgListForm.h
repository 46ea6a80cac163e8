#pragma once
// The message list: what the checks have put into the incoming store since
// the list was last closed, grouped by account, newest first. From it the
// user opens a message in a viewer or deletes messages on their server.
// Closing it empties the incoming store. Created once at start, hidden until
// ShowMessages. Main thread only.

#include "online/MailMsg.h"
#include "reading/MsgListRows.h"
#include "ui/SkinnedForm.h"

#include <QList>
#include <QPixmap>
#include <cstdint>
#include <functional>

class QLabel;
class QTableView;
class ReadingTasks;
class TMsgListDelegate;
class TMsgListModel;
class TMyButton;

class TMsgListForm : public TSkinnedForm {
    Q_OBJECT
public:
    // Empties the incoming store, unless it holds records an earlier run
    // stored and never listed (the root announces those).
    explicit TMsgListForm(ReadingTasks& tasks, QWidget* parent = nullptr);

    // Reads the records of Headers.dat not listed yet, rebuilds the rows,
    // shows the window and brings it to the front.
    void ShowMessages();
    // Forgets every entry and row.
    void ClearMessages();
    // The viewer has fetched message `number`: its row shows it as fetched.
    void MarkDownloaded(int32_t number);

    // Opens a viewer on a copy of the entry; set by whoever creates the
    // viewers. Called only for a mail entry, or for a feed item whose
    // message file exists.
    std::function<void(const TMailMsg& entry)> OpenViewer;

    // Handlers.
    void CloseBtnClick();
    void GetMsgBtnClick();
    void DelMsgBtnClick();
    void MsgsListDblClick();
    void MsgsListResize();

    const TMsgListRows& Rows() const { return rows_; }
    const TMsgListDelegate& Delegate() const { return *delegate_; }

    QLabel* Decor1;
    QLabel* Decor2;
    QLabel* Decor3;
    QLabel* Decor4;
    TMyButton* CloseBtn;
    TMyButton* GetMsgBtn;
    TMyButton* DelMsgBtn;
    QTableView* MsgsList;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* MakeDecor(const char* name, QRect geometry);
    TMyButton* MakeButton(const char* name, QRect geometry, const QList<QPixmap>* faces);
    void FormClose();

    ReadingTasks& tasks_;
    TMsgListRows rows_;
    TMsgListModel* model_;
    TMsgListDelegate* delegate_;
    QList<QPixmap> closeFaces_;
    QList<QPixmap> getFaces_;
    QList<QPixmap> delFaces_;
};
