#pragma once
// The viewer's list of attached files with its frame: one row per attachment
// (name and size, with the part index and the message number kept hidden),
// a popup menu to open or save the file, double click to open. Every action
// reloads the message from its file, so it works on the stored message even
// while the viewer's document shows downloaded pictures, and does nothing
// when the file is gone. Main thread only.

#include "reading/SaveFileDialog.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QTreeWidget;
class TMimeMessage;
struct TMimePart;

class TAttachmentPanel : public QWidget {
    Q_OBJECT
public:
    // The size of the list with its frame.
    static constexpr int PanelWidth = 202;
    static constexpr int PanelHeight = 91;

    explicit TAttachmentPanel(QWidget* parent = nullptr);

    // Lists the attachments of `message`, the loaded form of `messageFile`,
    // the stored message numbered `number`. Returns the number of rows.
    int Fill(const TMimeMessage& message, int32_t number, const std::u16string& messageFile);
    void ClearRows();
    int RowCount() const;

    // Escape in the list: the viewer closes.
    std::function<void()> CloseRequested;
    // Hands a written file to the desktop; QDesktopServices (xdg-open) unless
    // a test replaces it.
    std::function<void(const QString& path)> OpenFile;
    // Asks where to save an attachment; the real dialog unless a test
    // replaces it.
    TSaveFileAsker AskSaveFileName;

    // Enables the menu's entries for the focused row.
    void AttachPopupPopup();
    // Open: writes the file into a fresh folder under UserDataDir/Temp and
    // opens it; dangerous kinds are never opened.
    void n0000Click();
    // Save as: writes the file where the user says.
    void n0001Click();

    QTreeWidget* AttachmentList;
    QMenu* AttachPopup;
    QAction* n0000;
    QAction* n0001;
    QLabel* Decor13; // top of the frame
    QLabel* Decor14; // left
    QLabel* Decor15; // right
    QLabel* Decor16; // bottom

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPopup(const QPoint& pos);
    // The part of the current row in a freshly loaded message; false when the
    // message file or the part is gone.
    bool LoadCurrentPart(TMimeMessage& message, const TMimePart*& part) const;

    std::u16string messageFile_;
    QString svAttDlg_;
};
