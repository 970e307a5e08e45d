// Draws the two program icons the archive list uses and writes them as .ico files:
//   notebook2.ico  a ruled notebook with spiral rings (read-me files)
//   setupnew.ico   a parcel with a green arrow going in (setup programs)
//
//   kx_make_icons <output folder>
//
// Each file holds 16, 32 and 48 pixel images as 32-bit bitmaps with alpha and the usual
// transparency mask, the form every icon reader understands.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>; // draws on a 48 x 48 design grid

void notebook(QPainter& p) {
  p.setPen(QPen(QColor(30, 50, 110), 1.5));
  p.setBrush(QColor(50, 90, 190)); // cover edge showing behind the pages
  p.drawRoundedRect(QRectF(9, 4, 34, 41), 3, 3);
  p.setPen(QPen(QColor(90, 90, 90), 1.2));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(11, 5, 29, 38));
  p.setPen(QPen(QColor(90, 140, 220), 1.5));
  for (double y = 13; y < 41; y += 5)
    p.drawLine(QPointF(13, y), QPointF(38, y));
  p.setPen(QPen(QColor(220, 50, 50), 1.5)); // margin
  p.drawLine(QPointF(18, 6), QPointF(18, 42));
  p.setPen(QPen(QColor(40, 40, 40), 2.2)); // spiral rings
  p.setBrush(Qt::NoBrush);
  for (double y = 9; y < 42; y += 6)
    p.drawArc(QRectF(6, y, 8, 4), 0, 360 * 16);
}

void parcel(QPainter& p) {
  p.setPen(QPen(QColor(80, 50, 20), 1.5));
  p.setBrush(QColor(120, 80, 40)); // open top
  p.drawPolygon(QPolygonF({QPointF(6, 22), QPointF(42, 22), QPointF(38, 17), QPointF(10, 17)}));
  p.setBrush(QColor(200, 145, 80)); // front
  p.drawRect(QRectF(6, 22, 36, 22));
  p.setBrush(QColor(235, 215, 170)); // tape
  p.drawRect(QRectF(20, 22, 8, 22));
  QPainterPath arrow;
  arrow.moveTo(19, 2);
  arrow.lineTo(29, 2);
  arrow.lineTo(29, 14);
  arrow.lineTo(36, 14);
  arrow.lineTo(24, 27);
  arrow.lineTo(12, 14);
  arrow.lineTo(19, 14);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(20, 100, 20), 1.5));
  p.setBrush(QColor(60, 190, 60));
  p.drawPath(arrow);
}

QImage render(const Drawing& draw, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);
  draw(p);
  p.end();
  return image;
}

void put16(QByteArray& b, quint16 v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
  for (int i = 0; i < 4; ++i)
    b.append(char((v >> (8 * i)) & 0xFF));
}

// One icon image: a BITMAPINFOHEADER of twice the height, the BGRA rows bottom-up, then the
// 1-bit mask (set = transparent), rows padded to four bytes.
QByteArray iconImage(const QImage& image) {
  const int n = image.width();
  const int maskStride = ((n + 31) / 32) * 4;
  QByteArray b;
  put32(b, 40);
  put32(b, quint32(n));
  put32(b, quint32(2 * n));
  put16(b, 1);
  put16(b, 32);
  put32(b, 0);
  put32(b, quint32(n * n * 4 + maskStride * n));
  for (int i = 0; i < 4; ++i)
    put32(b, 0);
  for (int y = n - 1; y >= 0; --y)
    for (int x = 0; x < n; ++x) {
      const QRgb c = image.pixel(x, y);
      b.append(char(qBlue(c)));
      b.append(char(qGreen(c)));
      b.append(char(qRed(c)));
      b.append(char(qAlpha(c)));
    }
  for (int y = n - 1; y >= 0; --y) {
    QByteArray row(maskStride, '\0');
    for (int x = 0; x < n; ++x)
      if (qAlpha(image.pixel(x, y)) == 0)
        row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    b.append(row);
  }
  return b;
}

QByteArray iconFile(const Drawing& draw) {
  const int sizes[] = {16, 32, 48};
  QList<QByteArray> images;
  for (int s : sizes)
    images << iconImage(render(draw, s));
  QByteArray b;
  put16(b, 0);
  put16(b, 1); // icon
  put16(b, quint16(images.size()));
  quint32 offset = 6 + 16 * quint32(images.size());
  for (int i = 0; i < images.size(); ++i) {
    b.append(char(sizes[i]));
    b.append(char(sizes[i]));
    b.append(char(0)); // no palette
    b.append(char(0));
    put16(b, 1);
    put16(b, 32);
    put32(b, quint32(images[i].size()));
    put32(b, offset);
    offset += quint32(images[i].size());
  }
  for (const auto& image : images)
    b.append(image);
  return b;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
         f.flush();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path()))
    return 1;
  const bool ok = writeFile(out.filePath("notebook2.ico"), iconFile(notebook)) &&
                  writeFile(out.filePath("setupnew.ico"), iconFile(parcel));
  if (!ok)
    std::fprintf(stderr, "%s: cannot write the icons into %s\n", argv[0], argv[1]);
  return ok ? 0 : 1;
}
