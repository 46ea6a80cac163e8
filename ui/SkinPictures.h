#pragma once
// The pictures of the program's own look, drawn in code so they stay crisp at
// any screen scale: button faces, window backgrounds, edit frames, dialog
// icons and tray icons. Every function returns a picture of the given size in
// device-independent pixels, rendered for the given device pixel ratio.

#include <QIcon>
#include <QPixmap>

namespace Skin {

constexpr QRgb FaceColor = 0xFFEBEBEB;        // 235, 235, 235
constexpr QRgb ExitFaceColor = 0xFFF0F0F0;    // 240, 240, 240
constexpr QRgb CaptionTextColor = 0xFF404040; // 64, 64, 64
constexpr QRgb CheckBoxFaceColor = 0xFFEDF1FC;
constexpr int CaptionHeight = 24;

// The given ratio, or the primary screen's when it is not positive.
qreal PixelRatio(qreal dpr);
// A transparent picture of `size` device-independent pixels for that ratio.
QPixmap Canvas(QSize size, qreal dpr = 0);

// look: 0 normal, 1 highlighted, 2 pressed.
QPixmap ButtonFace(QSize size, int look, qreal dpr = 0);
// A window face with the title strip at the top and a soft frame.
QPixmap WindowBackground(QSize size, QRgb face = FaceColor, qreal dpr = 0);
// The white frame an edit sits in.
QPixmap EditFrame(QSize size, qreal dpr = 0);

enum class DialogIcon { Information, Question, Warning };
// 64 x 74 pictures of the dialogs.
QPixmap DialogIconPicture(DialogIcon which, qreal dpr = 0);

enum class TrayState { Normal, Blink0, Blink1 };
QIcon TrayIcon(TrayState state);
QPixmap TrayPixmap(TrayState state, int size, qreal dpr = 1);

// 16 x 16 pictures of the account kinds: 0 mail account, 1 feed.
QPixmap AccountKindPicture(int kind, qreal dpr = 0);

// 60 x 60 symbols of the popups: 0 new mail, 1 new feed items, 2 both,
// 3 information note, 4 error note.
QPixmap NotifySymbol(int index, qreal dpr = 0);
enum class PopupKind { New, Information, Error };
// The background of a popup; size is the popup's (202 x 74 unless it grew
// for its texts).
QPixmap PopupBackground(PopupKind kind, qreal dpr = 0, QSize size = QSize(202, 74));

} // namespace Skin
