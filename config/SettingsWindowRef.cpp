#include "config/SettingsWindowRef.h"

namespace {
QWidget* settingsWindow = nullptr;
}

QWidget* SettingsWindow() {
    return settingsWindow;
}

void SetSettingsWindow(QWidget* window) {
    settingsWindow = window;
}
