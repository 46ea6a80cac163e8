#include "ui/Dialogs.h"

#include "ui/BigInformationForm.h"
#include "ui/ConfirmationForm.h"
#include "ui/InformationForm.h"

TConfirmationForm* ConfirmationForm = nullptr;
TInformationForm* InformationForm = nullptr;
TBigInformationForm* BigInformationForm = nullptr;

void CreateDialogs() {
    BigInformationForm = new TBigInformationForm();
    ConfirmationForm = new TConfirmationForm();
    InformationForm = new TInformationForm();
}

void DestroyDialogs() {
    delete BigInformationForm;
    delete ConfirmationForm;
    delete InformationForm;
    BigInformationForm = nullptr;
    ConfirmationForm = nullptr;
    InformationForm = nullptr;
}

bool Ask(int number, int kind, QWidget* owner) {
    return ConfirmationForm && ConfirmationForm->Ask(number, kind, owner);
}

void Inform(int number, int kind, QWidget* owner) {
    if (InformationForm)
        InformationForm->Inform(number, kind, owner);
}

void InformBig(int number, int kind, QWidget* owner) {
    if (BigInformationForm)
        BigInformationForm->Inform(number, kind, owner);
}
