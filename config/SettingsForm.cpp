#include "config/SettingsForm.h"

#include "config/AccountListOrder.h"
#include "config/Autostart.h"
#include "config/CheckInterval.h"
#include "config/FormControls.h"
#include "config/SettingsWindowRef.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/IniFileW.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>

namespace {

constexpr int PageLeft = 140;
constexpr int PageTop = 34;
constexpr int PageWidth = 307;
constexpr int PageHeight = 246;
constexpr int AccountButtonWidth = 97;

enum { AccountNoRole = Qt::UserRole, PositionRole };

// The general page's mark in the page list: a small clock.
QPixmap GeneralPicture() {
    const qreal dpr = 2;
    QPixmap pm(QSize(16, 16) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(52, 101, 164), 1.4));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(QColor(64, 64, 64), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return pm;
}

QListWidget* MakeList(QWidget* parent, const QString& name, QRect geometry) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setGeometry(geometry);
    list->setIconSize(QSize(16, 16));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    return list;
}

} // namespace

TSettingsForm::TSettingsForm(QTimer* checkMailTimer)
    : TSkinnedForm(nullptr, QSize(457, 331)), checkMailTimer_(checkMailTimer) {
    setObjectName(QStringLiteral("SettingsForm"));
    // A window of its own rather than a dialog: while it is shown, the
    // program, which otherwise lives in the tray, has a task-bar button.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetTitle(LangText("Settings", "Title"));
    settingsImages_ = {GeneralPicture(), Skin::AccountKindPicture(0)};
    accountsImages_ = {Skin::AccountKindPicture(0), Skin::AccountKindPicture(1)};
    for (int look = 0; look < 3; ++look)
        buttonImages_.append(Skin::ButtonFace(QSize(AccountButtonWidth, 33), look));

    SettingsList = MakeList(this, QStringLiteral("SettingsList"),
                            QRect(10, PageTop, PageLeft - 20, PageHeight));
    for (int i = 0; i < 2; ++i) {
        auto* item = new QListWidgetItem(QIcon(settingsImages_[i]), QString(), SettingsList);
        item->setData(Qt::UserRole, i); // the image index names the page
        item->setSizeHint(QSize(PageLeft - 24, 24));
    }
    SettingsList->installEventFilter(this);
    connect(SettingsList, &QListWidget::currentRowChanged, this,
            [this](int) { SettingsListChange(); });

    SettingsWindow = new QStackedWidget(this);
    SettingsWindow->setObjectName(QStringLiteral("SettingsWindow"));
    SettingsWindow->setGeometry(PageLeft, PageTop, PageWidth, PageHeight);
    BuildGeneralPage();
    BuildAccountsPage();

    CloseBtn = MakePictureButton(this, QStringLiteral("CloseBtn"), LangText("Buttons", "Apply"),
                                 QPoint(width() - 98 - 10, height() - 33 - 10));
    CloseBtn->OnClick = [this](TMyButton*, int, int) { CloseBtnClick(); };

    ReadPageNames();
    SetSettingsWindow(this);
}

TSettingsForm::~TSettingsForm() {
    if (::SettingsWindow() == this)
        SetSettingsWindow(nullptr);
}

void TSettingsForm::BuildGeneralPage() {
    GeneralPage = new QWidget(SettingsWindow);
    GeneralPage->setObjectName(QStringLiteral("GeneralPage"));
    SettingsWindow->addWidget(GeneralPage);

    CheckChkOnTimer = MakeCheckBox(GeneralPage, QStringLiteral("CheckChkOnTimer"), QString());
    CheckChkOnTimer->adjustSize();
    CheckChkOnTimer->move(10, 14);
    connect(CheckChkOnTimer, &QCheckBox::clicked, this, [this]() { CheckChkOnTimerClick(); });
    CheckChkOnTimer->installEventFilter(this);

    ChkOnTimerLabel1 = MakeFormLabel(GeneralPage, QStringLiteral("ChkOnTimerLabel1"),
                                     LangText("Settings", "ChkOnTimer1"));
    ChkOnTimerLabel2 = MakeFormLabel(GeneralPage, QStringLiteral("ChkOnTimerLabel2"),
                                     LangText("Settings", "ChkOnTimer2"));
    ChkOnTimerLabel1->installEventFilter(this);
    ChkOnTimerLabel2->installEventFilter(this);

    // The page reads as one sentence: [box] text [minutes] text. Each piece
    // follows the one before, whatever the length of the language's texts;
    // a sentence too long for the page goes on below.
    const int lineHeight = 21;
    const int right = PageWidth - 10;
    const int editWidth = 44;
    const int textLeft = CheckChkOnTimer->geometry().right() + 5;
    const int top = 12;
    int width1 = ChkOnTimerLabel1->fontMetrics().horizontalAdvance(ChkOnTimerLabel1->text()) + 2;
    const int room1 = right - textLeft - 8 - editWidth;
    int height1 = lineHeight;
    if (width1 > room1) {
        ChkOnTimerLabel1->setWordWrap(true);
        width1 = room1;
        height1 = std::max(lineHeight, ChkOnTimerLabel1->heightForWidth(width1));
    }
    ChkOnTimerLabel1->setGeometry(textLeft, top, width1, height1);
    const int editTop = top + height1 - lineHeight;
    EditMinutes = MakeFramedEdit(GeneralPage, QStringLiteral("EditMinutes"),
                                 QRect(0, editTop, editWidth, lineHeight));
    MakeDigitsOnly(EditMinutes, 5);
    EditMinutes->installEventFilter(this);
    const int editLeft = ChkOnTimerLabel1->geometry().right() + 1 + 8;
    EditMinutes->move(editLeft, editTop + 2);
    EditMinutes->resize(editWidth - 8, lineHeight - 4);
    if (auto* frame = GeneralPage->findChild<QLabel*>(QStringLiteral("EditMinutesFrame")))
        frame->move(editLeft - 5, editTop);
    const int width2 =
        ChkOnTimerLabel2->fontMetrics().horizontalAdvance(ChkOnTimerLabel2->text()) + 2;
    int left2 = editLeft + EditMinutes->width() + 8;
    int top2 = editTop;
    if (left2 + width2 > right) {
        left2 = textLeft;
        top2 = editTop + lineHeight + 4;
    }
    ChkOnTimerLabel2->setWordWrap(width2 > right - left2);
    ChkOnTimerLabel2->setGeometry(
        left2, top2, std::min(width2, right - left2),
        std::max(lineHeight, ChkOnTimerLabel2->heightForWidth(std::min(width2, right - left2))));

    // The program's other habits, one box a line under the sentence.
    int y =
        std::max(ChkOnTimerLabel1->geometry().bottom(), ChkOnTimerLabel2->geometry().bottom()) + 14;
    const struct {
        QCheckBox** box;
        const char* name;
        const char* key;
    } boxes[] = {{&CheckAutostart, "CheckAutostart", "Autostart"},
                 {&CheckSound, "CheckSound", "Sound"},
                 {&CheckDesktopNotify, "CheckDesktopNotify", "DesktopNotify"}};
    for (const auto& b : boxes) {
        *b.box =
            MakeCheckBox(GeneralPage, QString::fromLatin1(b.name), LangText("Settings", b.key));
        (*b.box)->adjustSize();
        (*b.box)->move(10, y);
        y += lineHeight + 6;
    }
}

void TSettingsForm::BuildAccountsPage() {
    AccountsPage = new QWidget(SettingsWindow);
    AccountsPage->setObjectName(QStringLiteral("AccountsPage"));
    SettingsWindow->addWidget(AccountsPage);

    const int buttonTop = PageHeight - 33 - 4;
    AccountsWindow = MakeList(AccountsPage, QStringLiteral("AccountsWindow"),
                              QRect(0, 0, PageWidth, buttonTop - 8));
    AccountsWindow->installEventFilter(this);
    connect(AccountsWindow, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && item->isSelected())
            EditAcntBtnClick();
    });

    const int gap = (PageWidth - 3 * AccountButtonWidth) / 2;
    auto button = [&](const char* name, const char* key, int index) {
        auto* b = new TMyButton(AccountsPage);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(index * (AccountButtonWidth + gap), buttonTop, AccountButtonWidth, 33);
        b->SetImageList(&buttonImages_);
        b->SetIndexASimple(0);
        b->SetIndexHiLited(1);
        b->SetIndexPressed(2);
        b->SetCaption(LangText("Settings", QString::fromLatin1(key)));
        return b;
    };
    AddAcntBtn = button("AddAcntBtn", "AddAcnt", 0);
    EditAcntBtn = button("EditAcntBtn", "EditAcnt", 1);
    DelAcntBtn = button("DelAcntBtn", "DelAcnt", 2);
    AddAcntBtn->OnClick = [this](TMyButton*, int, int) { AddAcntBtnClick(); };
    EditAcntBtn->OnClick = [this](TMyButton*, int, int) { EditAcntBtnClick(); };
    DelAcntBtn->OnClick = [this](TMyButton*, int, int) { DelAcntBtnClick(); };
}

void TSettingsForm::ReadPageNames() {
    SettingsList->item(0)->setText(LangText("Settings", "General"));
    SettingsList->item(1)->setText(LangText("Settings", "Accounts"));
}

bool TSettingsForm::HasTaskBarButton() const {
    return isVisible() && windowType() == Qt::Window;
}

void TSettingsForm::showEvent(QShowEvent* e) {
    move(ThirdDown(WorkArea(), size()));
    CheckChkOnTimer->setChecked(CheckTime > 0);
    EditMinutes->setText(QString::number(CheckTime));
    EditMinutes->setEnabled(CheckChkOnTimer->isChecked());
    // The entry may have been removed or added since, by hand or by the
    // desktop's own settings.
    CheckAutostart->setChecked(AutostartEnabled());
    CheckSound->setChecked(NewMailSound);
    CheckDesktopNotify->setChecked(DesktopNotifications);
    ReadPageNames();
    SettingsList->setCurrentRow(0);
    SettingsList->item(0)->setSelected(true);
    SettingsListChange();
    SettingsList->setFocus();
    TSkinnedForm::showEvent(e);
}

void TSettingsForm::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        ReadPageNames();
    TSkinnedForm::changeEvent(e);
}

void TSettingsForm::SettingsListChange() {
    QListWidgetItem* item = SettingsList->currentItem();
    if (!item)
        return;
    if (item->data(Qt::UserRole).toInt() == 0) {
        SettingsWindow->setCurrentWidget(GeneralPage);
    } else {
        SettingsWindow->setCurrentWidget(AccountsPage);
        FillAccountList();
    }
}

void TSettingsForm::CheckChkOnTimerClick() {
    EditMinutes->setEnabled(CheckChkOnTimer->isChecked());
    EditMinutes->setText(EditMinutes->isEnabled() ? QStringLiteral("10") : QStringLiteral("0"));
}

void TSettingsForm::CloseBtnClick() {
    const bool on = CheckChkOnTimer->isChecked();
    int minutes = 0;
    if (on && !TryCheckMinutes(EditMinutes->text(), minutes)) {
        Inform(7, 2, this);
        SettingsList->setCurrentRow(0);
        SettingsListChange();
        EditMinutes->setFocus();
        EditMinutes->selectAll();
        return;
    }
    // Should the write fail, the timer goes on as before: a full disk must
    // not silently end automatic checks.
    const bool wasActive = checkMailTimer_ && checkMailTimer_->isActive();
    if (checkMailTimer_)
        checkMailTimer_->stop();
    try {
        EnsureUserDataDir(); // when it fails, the write reports it
        TIniFileW ini(SettingsFileName());
        if (on)
            ini.WriteInteger(u"Main", u"CheckTime", minutes);
        else
            ini.WriteString(u"Main", u"CheckTime", u"0");
        ini.WriteBool(u"Main", u"Sound", CheckSound->isChecked());
        ini.WriteBool(u"Main", u"DesktopNotifications", CheckDesktopNotify->isChecked());
    } catch (const std::exception& failure) {
        if (wasActive)
            checkMailTimer_->start();
        ShowWriteFailure(this, failure);
        return;
    }
    CheckTime = on ? minutes : 0;
    NewMailSound = CheckSound->isChecked();
    DesktopNotifications = CheckDesktopNotify->isChecked();
    if (on && checkMailTimer_) {
        checkMailTimer_->setInterval(minutes * 60000);
        checkMailTimer_->start();
    }
    if (SettingsApplied)
        SettingsApplied();
    if (CheckAutostart->isChecked() != AutostartEnabled()) {
        try {
            if (CheckAutostart->isChecked())
                EnableAutostart(QCoreApplication::applicationFilePath().toStdString());
            else
                DisableAutostart();
        } catch (const std::exception& failure) {
            ShowWriteFailure(this, failure);
            CheckAutostart->setChecked(AutostartEnabled());
            return;
        }
    }
    hide();
}

void TSettingsForm::FillAccountList() {
    AccountsWindow->clear();
    for (const TAccountListItem& entry : AccountListItems(AccountTable)) {
        auto* item = new QListWidgetItem(QIcon(accountsImages_[entry.ImageIndex]), entry.Caption,
                                         AccountsWindow);
        item->setData(AccountNoRole, entry.AcntNo);
        item->setData(PositionRole, entry.Position);
        item->setToolTip(entry.Caption.trimmed());
    }
    AccountsWindow->setCurrentItem(nullptr);
    AccountsWindow->clearSelection();
}

const TAcnt* TSettingsForm::SelectedAccount() const {
    const QList<QListWidgetItem*> selected = AccountsWindow->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int position = selected.first()->data(PositionRole).toInt();
    const int32_t acntNo = selected.first()->data(AccountNoRole).toInt();
    if (position >= 0 && static_cast<size_t>(position) < AccountTable.size() &&
        AccountTable[static_cast<size_t>(position)].AcntNo == acntNo)
        return &AccountTable[static_cast<size_t>(position)];
    // The table was reloaded behind the list's back: find the account again.
    for (const TAcnt& a : AccountTable)
        if (a.AcntNo == acntNo)
            return &a;
    return nullptr;
}

void TSettingsForm::AddAcntBtnClick() {
    if (RunAddAccountWizard)
        RunAddAccountWizard();
    FillAccountList();
}

void TSettingsForm::EditAcntBtnClick() {
    const TAcnt* selected = SelectedAccount();
    if (!selected)
        return;
    const TAcnt copy = *selected;
    const auto& editor = copy.AcntType == 0 ? EditMailAccount : EditRSSAccount;
    if (copy.AcntType <= 1 && editor && editor(copy))
        FillAccountList();
}

void TSettingsForm::DelAcntBtnClick() {
    const TAcnt* selected = SelectedAccount();
    if (!selected)
        return;
    const int32_t acntNo = selected->AcntNo;
    if (!Ask(8, 1, this))
        return;
    try {
        RemoveAccount(acntNo);
    } catch (const std::exception& failure) {
        ShowWriteFailure(this, failure);
    }
    FillAccountList();
}

void TSettingsForm::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        // Escape applies here, it does not cancel.
        CloseBtnClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() == EditMinutes)
            CloseBtnClick();
        else
            focusNextChild();
        return;
    default:
        TSkinnedForm::keyPressEvent(e);
    }
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ChkOnTimerLabel1 || watched == ChkOnTimerLabel2) &&
        event->type() == QEvent::MouseButtonRelease) {
        CheckChkOnTimer->click();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            CloseBtnClick();
            return true;
        }
        if (watched == AccountsWindow) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EditAcntBtnClick();
                return true;
            }
            if (key == Qt::Key_Delete) {
                DelAcntBtnClick();
                return true;
            }
        }
    }
    return TSkinnedForm::eventFilter(watched, event);
}
