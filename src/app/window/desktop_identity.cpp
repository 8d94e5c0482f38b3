#include "app/window/desktop_identity.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QString>

#include "ui/resource_files.h"

namespace {

QString FromView(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QIcon ProgramIcon(const ResourceFiles& files) {
  const auto bytes = files.LoadFile(kProgramIconFile);
  if (!bytes) return {};
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                          static_cast<int>(bytes->size()), "PNG")) {
    return {};
  }
  return QIcon(QPixmap::fromImage(image));
}

void SetDesktopNames() {
  QGuiApplication::setDesktopFileName(FromView(kDesktopEntryId));
  // On X11 the application's name is the class of WM_CLASS (its instance is the name the
  // program was started by), which the desktop entry's StartupWMClass names.
  QCoreApplication::setApplicationName(FromView(kWindowClass));
}

void SetProgramIcon(const ResourceFiles& files) {
  const QIcon icon = ProgramIcon(files);
  if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
}
