#pragma once
// How the desktop tells the running window apart and matches it to the installed desktop entry:
// the entry's name (the Wayland application id, and the name under which the entry and the icon
// are installed), the window class on X11 (the entry's StartupWMClass), and the program's icon,
// the skin's picture in the resource archive. The build hands the two names to the installed
// desktop entry as well, so that they cannot differ.

#include <QIcon>
#include <string_view>

class ResourceFiles;

inline constexpr std::string_view kDesktopEntryId = KORVANTIS_DESKTOP_ID;
inline constexpr std::string_view kWindowClass = KORVANTIS_WM_CLASS;
// The icon of every window of the program, in the resource archive.
inline constexpr std::string_view kProgramIconFile = "icon_patcher.png";

// The program's icon from `files`; a null icon when the archive has none or it cannot be read.
QIcon ProgramIcon(const ResourceFiles& files);

// Gives the application the entry's name and the window class. Call once the QApplication
// exists, before the first window is shown.
void SetDesktopNames();

// Makes the program's icon from `files`, when the archive has one, the icon of every window shown
// from then on (the taskbar shows it too).
void SetProgramIcon(const ResourceFiles& files);
