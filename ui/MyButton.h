#pragma once
// A button drawn from pictures in three looks (normal, highlighted, pressed),
// with a caption painted over the face. It takes no keyboard focus: every
// window drives it with the mouse and its own keys.

#include <QPixmap>
#include <QWidget>
#include <functional>

class TMyButton : public QWidget {
    Q_OBJECT
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    // Sender, then the mouse position in the button when it was clicked.
    using TMyNotifyEvent = std::function<void(TMyButton*, int, int)>;

    explicit TMyButton(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    int IndentX() const { return indentX_; }
    int IndentY() const { return indentY_; }
    void SetIndentX(int v);
    void SetIndentY(int v);
    bool CutBigLines() const { return cutBigLines_; }
    void SetCutBigLines(bool on);

    void SetBtnASimple(const QPixmap& p);
    void SetBtnHiLited(const QPixmap& p);
    void SetBtnPressed(const QPixmap& p);
    const QPixmap& BtnASimple() const { return faces_[0]; }

    // Image list mode: faces are taken from the list (not owned) by index.
    void SetImageList(const QList<QPixmap>* list);
    void SetIndexASimple(int i);
    void SetIndexHiLited(int i);
    void SetIndexPressed(int i);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    void SetHint(const QString& hint) { setToolTip(hint); }

    TMyNotifyEvent OnClick;

    // 0 normal, 1 highlighted, 2 pressed.
    int Look() const { return look_; }
    // The text painted for the current caption and width.
    QString DisplayedText() const;
    // Where that text starts (before the pressed offset).
    QPoint TextOrigin() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void SetLook(int look);
    void SetFace(int index, const QPixmap& p);
    void ApplyAutoSize();

    QString caption_;
    TAlignment alignment_ = taCenter;
    int indentX_ = 0;
    int indentY_ = 0;
    bool cutBigLines_ = false;
    QPixmap faces_[3];
    const QList<QPixmap>* imageList_ = nullptr;
    int indexes_[3] = {0, 0, 0};
    bool autoSize_ = false;
    int look_ = 0;
    bool painting_ = false;
    bool pressedInside_ = false;
};
