#pragma once
// The maker's addresses shown in the About, advert and feedback windows,
// read from Data/maker.ini so that a packager can set them.

#include <QString>

struct MakerInfo {
    QString Name;
    QString Web;
    QString WebText; // the web address without its scheme
    QString SupportMail;
    QString ProductLinkText;
    QString ProductPage;
    QString PurchasePage;
    QString SubscribePage;

    // A mailto: link to the support address with the support subject.
    QString SupportMailLink() const;
};

// Reads DataDir + "/maker.ini"; missing keys stay empty.
MakerInfo LoadMakerInfo();
