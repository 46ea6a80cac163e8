#pragma once
// Window tests fail on any Qt warning they did not announce. Call from each
// test class's init(): Qt resets the rule after every test function. The
// offscreen platform's notes about what it can't do (window masks, raising)
// are not faults of the program.

#include <QRegularExpression>
#include <QtTest>

inline void FailOnUnexpectedWarnings() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*")));
}
