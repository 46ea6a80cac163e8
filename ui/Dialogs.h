#pragma once
// The three message dialogs and the calls every window uses to put a
// numbered message to the user. Main thread only.

class QWidget;
class TConfirmationForm;
class TInformationForm;
class TBigInformationForm;

// Null until the dialog is first needed.
extern TConfirmationForm* ConfirmationForm;
extern TInformationForm* InformationForm;
extern TBigInformationForm* BigInformationForm;

// Opens the dialogs for use (after the root window, before the editors);
// each is built the first time a message needs it.
void CreateDialogs();
void DestroyDialogs();

// Yes/no question of message number n; true for Yes.
bool Ask(int number, int kind, QWidget* owner);
// Notice of message number n.
void Inform(int number, int kind, QWidget* owner);
// The three-line notice of message number n.
void InformBig(int number, int kind, QWidget* owner);
