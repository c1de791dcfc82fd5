#pragma once

// Showing and hiding a tool window wherever it lives: floating, on a tab of a page control (the
// main window's pages or the dock host's), or on a panel.

#include <QString>

class QFont;
class QWidget;
class ToolWindow;

// Marks a container that is part of its window's frame, not a panel a window is docked on.
inline constexpr char kFormFrameProperty[] = "formFrame";

// The PopUps command of one window: a minimised window comes back; a floating one flips its
// visibility; a docked one is brought forward by walking up from its parent (a tab is made the
// current one, a host window is shown and restored, a panel flips the window). The window gets the
// focus when it ends visible, else mainWindow does. hostFont is given to a host window other than
// mainWindow. Nothing for a null window.
void TogglePopupForm(QWidget* window, QWidget& mainWindow, const QFont& hostFont);

// Brings a docked window's tab forward and shows the host windows above it, then the window.
void ShowDockedWindow(QWidget& window);

// The caption of a window's item in the Windows menu: its name less a leading "frm".
QString WindowsMenuCaption(const QString& objectName);
