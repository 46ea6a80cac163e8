#include "ui/Dialogs.h"

#include "ui/BigInformationForm.h"
#include "ui/ConfirmationForm.h"
#include "ui/InformationForm.h"

TConfirmationForm* ConfirmationForm = nullptr;
TInformationForm* InformationForm = nullptr;
TBigInformationForm* BigInformationForm = nullptr;

namespace {

// Between CreateDialogs and DestroyDialogs a dialog is built the first time a
// message needs it: most runs never show one, and each costs its pictures
// and widgets.
bool g_dialogsOpen = false;

template <class Form> Form* Built(Form*& form) {
    if (!form && g_dialogsOpen)
        form = new Form();
    return form;
}

} // namespace

void CreateDialogs() {
    g_dialogsOpen = true;
}

void DestroyDialogs() {
    g_dialogsOpen = false;
    delete BigInformationForm;
    delete ConfirmationForm;
    delete InformationForm;
    BigInformationForm = nullptr;
    ConfirmationForm = nullptr;
    InformationForm = nullptr;
}

bool Ask(int number, int kind, QWidget* owner) {
    TConfirmationForm* form = Built(ConfirmationForm);
    return form && form->Ask(number, kind, owner);
}

void Inform(int number, int kind, QWidget* owner) {
    if (TInformationForm* form = Built(InformationForm))
        form->Inform(number, kind, owner);
}

void InformBig(int number, int kind, QWidget* owner) {
    if (TBigInformationForm* form = Built(BigInformationForm))
        form->Inform(number, kind, owner);
}
