// The animation control opens our clips and refuses anything else quietly, loops its frames
// on the timer while the loop runs, and shows the frame that is due whenever it is repainted
// directly, even when no event has been processed since start().
#include "platform/animate/Animate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

// Four frames of 6x4 pixels: the top-left pixel is the background colour (index 0); the rest
// of frame f is colour f + 1.
kx::avi::Frames8 fourColours(std::uint32_t microSecPerFrame) {
  kx::avi::Frames8 clip;
  clip.width = 6;
  clip.height = 4;
  clip.microSecPerFrame = microSecPerFrame;
  clip.palette = {{1, 2, 3}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}};
  for (int f = 0; f < 4; ++f) {
    std::vector<std::uint8_t> px(24, std::uint8_t(f + 1));
    px[0] = 0;
    clip.frames.push_back(px);
  }
  return clip;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const std::vector<std::byte>& b) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return {};
  f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
  return path;
}

QRgb frameColour(int f) {
  const auto c = fourColours(0).palette[std::size_t(f + 1)];
  return qRgb(c.r, c.g, c.b);
}

} // namespace

class AnimateTest : public QObject {
  Q_OBJECT

private slots:
  void opensOnlyPlayableFiles() {
    QTemporaryDir dir;
    const auto good = kx::avi::write(fourColours(50000));
    auto cut = good;
    cut.resize(cut.size() / 2);
    const std::vector<std::byte> text{std::byte('h'), std::byte('i')};
    kx::Animate a;
    QVERIFY(a.open(writeFile(dir, "good.avi", good)));
    QCOMPARE(a.frameCount(), 4);
    QCOMPARE(a.frameSize(), QSize(6, 4));
    QCOMPARE(a.frameIntervalMs(), 50);
    // A failed open leaves nothing open, and says nothing.
    const QString bad[] = {dir.filePath("missing.avi"), writeFile(dir, "cut.avi", cut),
                           writeFile(dir, "text.avi", text), dir.path()};
    for (const QString& path : bad) {
      QVERIFY2(!a.open(path), qPrintable(path));
      QVERIFY(!a.isOpen());
      QCOMPARE(a.frameCount(), 0);
      a.start();
      QVERIFY(!a.isActive());
      QVERIFY(a.grab().size().isValid()); // painting an empty control is harmless
    }
  }

  void loopsOnTheTimerAndFreezesOnStop() {
    QTemporaryDir dir;
    kx::Animate a;
    QVERIFY(a.open(writeFile(dir, "c.avi", kx::avi::write(fourColours(20000)))));
    QCOMPARE(a.currentFrame(), 0);
    a.start();
    QVERIFY(a.isActive());
    // Every frame comes round, and after the last one the first again.
    QSet<int> seen;
    bool wrapped = false;
    int last = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const int f = a.currentFrame();
          wrapped = wrapped || f < last;
          last = f;
          seen << f;
          return seen.size() == 4 && wrapped;
        }(),
        5000);
    a.stop();
    QVERIFY(!a.isActive());
    const int frozen = a.currentFrame();
    QTest::qWait(100);
    QCOMPARE(a.currentFrame(), frozen);
    a.seek(99);
    QCOMPARE(a.currentFrame(), 3);
    a.seek(-5);
    QCOMPARE(a.currentFrame(), 0);
  }

  void directRepaintShowsTheDueFrame() {
    QTemporaryDir dir;
    kx::Animate a;
    a.resize(6, 4);
    QVERIFY(a.open(writeFile(dir, "c.avi", kx::avi::write(fourColours(100000)))));
    a.start();
    // Block like an engine call does: no events are processed while time passes, until the
    // clock has moved the clip off its first frame (however long the machine takes for that).
    QDeadlineTimer deadline(10000);
    int before = a.currentFrame();
    while (before == 0 && !deadline.hasExpired()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      before = a.currentFrame();
    }
    QVERIFY(before != 0);
    const QImage shown = a.grab().toImage(); // paints now, without the event loop
    const int after = a.currentFrame();
    // The painted frame is the one due at some moment between the two readings.
    QList<QRgb> allowed;
    for (int f = before;; f = (f + 1) % 4) {
      allowed << frameColour(f);
      if (f == after || allowed.size() == 4)
        break;
    }
    QVERIFY2(allowed.contains(shown.pixel(3, 2)), qPrintable(QString::number(before)));
  }

  void transparentStyleClearsTheBackgroundColour() {
    QTemporaryDir dir;
    kx::Animate a;
    QVERIFY(a.open(writeFile(dir, "c.avi", kx::avi::write(fourColours(0)))));
    QCOMPARE(a.frameIntervalMs(), 100);
    QCOMPARE(qAlpha(a.frameImage(2).pixel(0, 0)), 255);
    a.setTransparent(true);
    const QImage img = a.frameImage(2);
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    QCOMPARE(img.pixel(5, 3), frameColour(2));
  }
};

QTEST_MAIN(AnimateTest)
#include "AnimateTest.moc"
