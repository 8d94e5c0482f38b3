// grab-screen OUT.png [X,Y ...]: saves the whole screen of the X display in DISPLAY as a PNG
// file and prints the colour of each given point as "#rrggbb", one a line, for the window's
// smoke test and for looking at the window by hand.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: grab-screen OUT.png [X,Y ...]\n");
    return 64;
  }
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1;
  const QImage shot = screen->grabWindow(0).toImage();
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) return 1;
  for (int i = 2; i < argc; ++i) {
    int x = 0;
    int y = 0;
    if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2 || !shot.valid(x, y)) return 64;
    std::printf("#%06x\n", shot.pixel(x, y) & 0xFFFFFFu);
  }
  return 0;
}
