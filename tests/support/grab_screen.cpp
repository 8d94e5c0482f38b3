// grab-screen OUT.png [X,Y | X,Y,W,H ...]: saves the whole screen of the X display in DISPLAY as
// a PNG file and prints, one a line as "#rrggbb", the colour of each given point, or of the
// brightest pixel (largest sum of the channels) of each given rectangle, for the window's smoke
// test and for looking at the window by hand.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

namespace {

int Brightness(QRgb pixel) {
  return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

QRgb Brightest(const QImage& shot, const QRect& rect) {
  QRgb brightest = shot.pixel(rect.topLeft());
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (Brightness(shot.pixel(x, y)) > Brightness(brightest)) brightest = shot.pixel(x, y);
    }
  }
  return brightest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: grab-screen OUT.png [X,Y | X,Y,W,H ...]\n");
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
    int width = 1;
    int height = 1;
    const int read = std::sscanf(argv[i], "%d,%d,%d,%d", &x, &y, &width, &height);
    const QRect rect(x, y, width, height);
    if ((read != 2 && read != 4) || rect.isEmpty() || !shot.rect().contains(rect)) return 64;
    std::printf("#%06x\n", Brightest(shot, rect) & 0xFFFFFFu);
  }
  return 0;
}
