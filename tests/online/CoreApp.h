#pragma once
// The one QCoreApplication of the online tests, and a bounded pump of the
// main thread's events.

#include <QCoreApplication>

#include <chrono>

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "online_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the main thread's events until `done` or `limit` has passed.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    App();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
