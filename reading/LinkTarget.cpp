#include "reading/LinkTarget.h"

QUrl LinkToOpen(const QString& target) {
    QString t = target;
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\''))
        t = t.mid(1, t.size() - 2);
    if (t.contains(u'@'))
        return {};
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        t.prepend(QLatin1String("http://"));
    else if (!t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
             !t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
             !t.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        return {};
    // Control characters and spaces have no place in an address; whatever
    // the parser makes of them, the opener must not see them.
    for (QChar c : t)
        if (c.unicode() <= 32 || c.unicode() == 127)
            return {};
    QUrl url(t, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
         scheme != QLatin1String("ftp")))
        return {};
    return url;
}
