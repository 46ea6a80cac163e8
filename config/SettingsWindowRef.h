#pragma once
// The settings window, once it exists. The account editors always centre
// themselves over it, the wizard while it is visible; neither owns it.

class QWidget;

QWidget* SettingsWindow();
void SetSettingsWindow(QWidget* window);
