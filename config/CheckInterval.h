#pragma once
// The minutes between automatic checks, as the settings window accepts them.

#include <QString>

constexpr int MinCheckMinutes = 3;
constexpr int MaxCheckMinutes = 360;

// True when text is a whole number of minutes from 3 to 360 ("003" counts as
// 3); minutes then holds it. Empty text, "00" and anything else fail.
bool TryCheckMinutes(const QString& text, int& minutes);
