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

// Types text into a widget key by key. QTest::keyClicks takes Latin-1 only;
// this sends every character as the text of its key press, Cyrillic too.
inline void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
