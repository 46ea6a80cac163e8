#pragma once
// The three message dialogs, created once at start, and the two calls every
// window uses to put a numbered message to the user. Main thread only.

class QWidget;
class TConfirmationForm;
class TInformationForm;
class TBigInformationForm;

extern TConfirmationForm* ConfirmationForm;
extern TInformationForm* InformationForm;
extern TBigInformationForm* BigInformationForm;

// Creates the three dialogs (after the root window, before the editors).
void CreateDialogs();
void DestroyDialogs();

// Yes/no question of message number n; true for Yes.
bool Ask(int number, int kind, QWidget* owner);
// Notice of message number n.
void Inform(int number, int kind, QWidget* owner);
// The three-line notice of message number n.
void InformBig(int number, int kind, QWidget* owner);
