#pragma once
// The common frame of the program's windows: borderless, a fixed client
// size, a flat face with the title strip drawn as the background picture
// (BGImage), the title label Capt and the cut outline.

#include <QDialog>
#include <QPixmap>

class TCaptionLabel;

class TSkinnedForm : public QDialog {
    Q_OBJECT
public:
    TSkinnedForm(QWidget* parent, QSize clientSize, int cornerSize = 7,
                 QRgb faceColor = 0xFFEBEBEB);

    TCaptionLabel* Capt() const { return capt_; }
    // The title convention of the program's windows: the label shows six
    // spaces and the title, the window's own caption is the title alone.
    void SetTitle(const QString& title);
    void SetBackground(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TCaptionLabel* capt_;
    QPixmap background_;
};

// The label font and colour shared by every window's texts.
void ApplyWindowFont(QWidget* w);
