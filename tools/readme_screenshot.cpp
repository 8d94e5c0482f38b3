// readme-screenshot IN.png OUT.png WIDTH: the picture of the window for the README, from a
// screenshot of the whole screen: cut to the window (everything that differs from the screen's
// colour in the top-left corner), scaled to WIDTH pixels wide, written with the strongest
// compression. scripts/readme-images runs it on the window's smoke test's screenshot.

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

namespace {

QRect ContentBounds(const QImage& shot) {
  const QRgb ground = shot.pixel(0, 0);
  QRect bounds;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      if (line[x] != ground) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[3]) <= 0) {
    std::fprintf(stderr, "usage: readme-screenshot IN.png OUT.png WIDTH\n");
    return 64;
  }
  QGuiApplication application(argc, argv);
  const QImage shot = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
  if (shot.isNull()) return 66;
  const QRect bounds = ContentBounds(shot);
  if (bounds.isEmpty()) return 65;
  const QImage window =
      shot.copy(bounds).scaledToWidth(std::atoi(argv[3]), Qt::SmoothTransformation);
  return window.convertToFormat(QImage::Format_RGB888)
                 .save(QString::fromLocal8Bit(argv[2]), "PNG", 0)
             ? 0
             : 73;
}
