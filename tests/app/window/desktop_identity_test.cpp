// The names and the icon by which the desktop knows the window program.

#include "app/window/desktop_identity.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "support/memory_resources.h"
#include "ui/embedded_resource.h"
#include "ui/file_system.h"

namespace {

// Puts the application's names and icon back as they were, for the tests that follow.
class DesktopIdentityTest : public testing::Test {
 protected:
  ~DesktopIdentityTest() override {
    QGuiApplication::setDesktopFileName(desktopFileName_);
    QCoreApplication::setApplicationName(applicationName_);
    QGuiApplication::setWindowIcon(icon_);
  }

 private:
  const QString desktopFileName_ = QGuiApplication::desktopFileName();
  const QString applicationName_ = QCoreApplication::applicationName();
  const QIcon icon_ = QGuiApplication::windowIcon();
};

TEST_F(DesktopIdentityTest, TheWindowCarriesTheEntrysNameClassAndTheSkinsIcon) {
  CFileSystem shipped;
  ASSERT_TRUE(shipped.Init("no-such-executable", EmbeddedResourceArchive()));
  SetDesktopNames();
  SetProgramIcon(shipped);
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), kDesktopEntryId);
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), kWindowClass);

  QWidget window;
  const QIcon icon = window.windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
  // Opaque in the middle, transparent in the corners: the picture, not a blank square.
  const QImage picture = icon.pixmap(256).toImage();
  EXPECT_EQ(qAlpha(picture.pixel(128, 128)), 255);
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
}

TEST_F(DesktopIdentityTest, AnArchiveWithoutTheIconLeavesTheIconAlone) {
  testing_support::MemoryResources files;
  EXPECT_TRUE(ProgramIcon(files).isNull());
  files.files[std::string(kProgramIconFile)] = "not a picture";
  EXPECT_TRUE(ProgramIcon(files).isNull());
  const qint64 before = QGuiApplication::windowIcon().cacheKey();
  SetProgramIcon(files);
  EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), before);
}

}  // namespace
