#pragma once
// What the three numbered-message dialogs share: the frame, the icon, modal
// showing over an owner window and the placement when shown.

#include "ui/SkinnedForm.h"

class QLabel;
class TMyButton;

class TMessageDialog : public TSkinnedForm {
    Q_OBJECT
public:
    TMessageDialog(QSize clientSize, QRect iconGeometry);

    // The window the dialog is centred over while it is shown, or none.
    QWidget* CenterOn = nullptr;
    QLabel* Icon() const { return icon_; }

protected:
    // Shows the dialog modally over owner; returns the modal result.
    int ShowModalOver(QWidget* owner);
    TMyButton* MakeButton(const QString& name, const QString& caption, QPoint at);
    static QLabel* MakeLabel(QWidget* parent, const QString& name, QRect geometry,
                             Qt::Alignment alignment);
    void showEvent(QShowEvent* e) override;
    // Enter, Space and Escape all close a notice; a question overrides this.
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLabel* icon_;
};
