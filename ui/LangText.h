#pragma once
// Texts of the windows, looked up in the language file by section and key.

#include <QString>

QString LangText(const QString& section, const QString& key, const QString& def = QString());
