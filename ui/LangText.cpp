/*
 * Converts the section, key and default to UTF-16 strings for Lang, and converts its answer back
 * to a QString.
 */
#include "ui/LangText.h"

#include "core/LanguageFile.h"

QString LangText(const QString& section, const QString& key, const QString& def) {
    return QString::fromStdU16String(
        Lang(section.toStdU16String(), key.toStdU16String(), def.toStdU16String()));
}
