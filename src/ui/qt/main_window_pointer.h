#pragma once
// The process-wide pointer to the main window: the owner of message boxes and popups, and what
// tells a link button whether the program is running its window at all.

class QWidget;

QWidget* MainWindowWidget();
void SetMainWindowWidget(QWidget* window);
