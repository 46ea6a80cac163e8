#include "config/CheckInterval.h"

bool TryCheckMinutes(const QString& text, int& minutes) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt accepts signs and surrounding blanks; the edit only ever holds
    // digits, but a number is digits alone.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    if (!ok || value < MinCheckMinutes || value > MaxCheckMinutes)
        return false;
    minutes = value;
    return true;
}
