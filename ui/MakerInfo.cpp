/*
 * Reads the maker's name and addresses from the "Maker" section of maker.ini into a MakerInfo, and
 * builds the support mailto link from the support address.
 */
#include "ui/MakerInfo.h"

#include "core/AppPaths.h"
#include "core/MemIniFileW.h"

#include <QUrl>

QString MakerInfo::SupportMailLink() const {
    if (SupportMail.isEmpty())
        return {};
    // The subject is percent-encoded, so its spaces go out as %20; an empty address gives an empty
    // link.
    return QStringLiteral("mailto:") + SupportMail + QStringLiteral("?subject=") +
           QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("Support - Ostrel 2.0")));
}

MakerInfo LoadMakerInfo() {
    MakerInfo m;
    try {
        // Fields read before a failure keep their values.
        TMemIniFileW ini(DataDir + u"/maker.ini");
        auto read = [&](const char16_t* key) {
            return QString::fromStdU16String(ini.ReadString(u"Maker", key, u""));
        };
        m.Name = read(u"Name");
        m.Web = read(u"Web");
        m.WebText = read(u"WebText");
        m.SupportMail = read(u"SupportMail");
        m.ProductLinkText = read(u"ProductLinkText");
        m.ProductPage = read(u"ProductPage");
        m.PurchasePage = read(u"PurchasePage");
        m.SubscribePage = read(u"SubscribePage");
    } catch (const std::exception&) {
        // An unreadable file leaves the links empty; the windows still work.
    }
    return m;
}
