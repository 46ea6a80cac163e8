#pragma once
// Which icon each dialog shows for a caller's DialogKind (0 information,
// 1 question, 2 warning).

#include <QPixmap>

// The list shared by the confirmation and information dialogs:
// 0 information, 1 question, 2 warning.
const QPixmap& SharedDialogIcon(int index);
// The list of the big information dialog: 0 information, 1 warning.
const QPixmap& BigDialogIcon(int index);

int ConfirmationIconIndex(int kind);
int InformationIconIndex(int kind);
int BigInformationIconIndex(int kind);
