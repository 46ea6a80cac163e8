/*
 * Maps a caller's dialog kind to an index and the index to an icon. Each picture list is a
 * function-local static built on the first call and shared after that.
 */
#include "ui/DialogIcons.h"

#include "ui/SkinPictures.h"

const QPixmap& SharedDialogIcon(int index) {
    static const QPixmap icons[3] = {
        Skin::DialogIconPicture(Skin::DialogIcon::Information),
        Skin::DialogIconPicture(Skin::DialogIcon::Question),
        Skin::DialogIconPicture(Skin::DialogIcon::Warning),
    };
    // An out-of-range index such as -1 or 3 falls back to 0, information.
    return icons[index < 0 || index > 2 ? 0 : index];
}

const QPixmap& BigDialogIcon(int index) {
    static const QPixmap icons[2] = {
        Skin::DialogIconPicture(Skin::DialogIcon::Information),
        Skin::DialogIconPicture(Skin::DialogIcon::Warning),
    };
    // Any index other than 1 gives information.
    return icons[index == 1 ? 1 : 0];
}

int ConfirmationIconIndex(int kind) {
    // Kind 0 maps to 0 and kind 2 to 2; kind 1 and any other value, such as 7, map to 1, question.
    return kind == 0 ? 0 : kind == 2 ? 2 : 1;
}

int InformationIconIndex(int kind) {
    return kind == 1 ? 1 : kind == 2 ? 2 : 0;
}

int BigInformationIconIndex(int kind) {
    // Only kind 2 picks the warning picture; the big list has no question icon, so kind 1 shows
    // information.
    return kind == 2 ? 1 : 0;
}
