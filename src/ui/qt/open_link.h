#pragma once
// Web addresses opened from the skin: the system's default browser, and popup pages.

#include <QUrl>
#include <functional>
#include <string>

// Opens `url` in the system's default browser.
void OpenInBrowser(const QUrl& url);
// Replaces how OpenInBrowser opens addresses (tests record them instead); an empty function
// restores the system's browser.
void SetBrowserOpener(std::function<void(const QUrl&)> opener);

// Opens `url` in a popup page window through the opener the main window installed; without one
// the page opens in the system's browser and the result is true.
bool OpenPopupPage(const std::string& url);
// Installs how popup pages open; an empty function removes it.
void SetPopupOpener(std::function<bool(const std::string&)> opener);
