/*
 * A widget that plays a clip loaded by avi::load. The timer only asks for repaints at the frame
 * interval, and currentFrame works out the frame from the elapsed clock and the frame playback
 * started at, so late ticks skip frames instead of slowing the clip. stop stores the frame it
 * reached, and start resumes from there. With transparency on, each frame's pixels that match its
 * top-left pixel are drawn clear.
 */
#include "platform/animate/Animate.h"

#include <QPainter>

namespace kx {
namespace {

// Clips that do not say how fast they run play at ten frames a second.
constexpr int kDefaultIntervalMs = 100;
// The shortest interval used, whatever the clip says.
constexpr int kMinIntervalMs = 10;

} // namespace

Animate::Animate(QWidget* parent) : QWidget(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  // qOverload picks the argument-less update(), which schedules a repaint of the whole widget.
  connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

bool Animate::open(const QString& path) {
  // Closing first means a failed open leaves no clip loaded.
  close();
  auto clip = avi::load(path.toStdString());
  if (!clip)
    return false;
  clip_ = std::move(clip);
  fileName_ = path;
  // sizeHint depends on the clip, so layouts are told to ask again.
  updateGeometry();
  update();
  return true;
}

void Animate::close() {
  stop();
  clip_.reset();
  fileName_.clear();
  startFrame_ = stoppedFrame_ = 0;
  update();
}

int Animate::frameCount() const {
  return clip_ ? int(clip_->frames.size()) : 0;
}

QSize Animate::frameSize() const {
  return clip_ ? QSize(clip_->width, clip_->height) : QSize();
}

int Animate::frameIntervalMs() const {
  if (!clip_ || clip_->microSecPerFrame == 0)
    return kDefaultIntervalMs;
  // Example: 66667 microseconds gives 66 ms; 5000 gives 5, raised to 10; anything over a minute is
  // capped at 60000 ms.
  return std::max(kMinIntervalMs,
                  int(std::min<std::uint32_t>(clip_->microSecPerFrame / 1000, 60u * 1000u)));
}

void Animate::start() {
  // A second start while running would reset the clock, so it is ignored.
  if (!clip_ || active_)
    return;
  startFrame_ = stoppedFrame_;
  clock_.start();
  active_ = true;
  timer_.start(frameIntervalMs());
  update();
}

void Animate::stop() {
  if (!active_)
    return;
  stoppedFrame_ = currentFrame();
  active_ = false;
  timer_.stop();
  update();
}

int Animate::currentFrame() const {
  const int count = frameCount();
  if (count == 0)
    return 0;
  if (!active_)
    return stoppedFrame_;
  // Example: start frame 3, 250 ms elapsed, 100 ms interval: steps is 2, giving frame 5, wrapped
  // modulo the frame count.
  const qint64 steps = clock_.elapsed() / frameIntervalMs();
  return int((startFrame_ + steps) % count);
}

void Animate::seek(int frame) {
  const int count = frameCount();
  if (count == 0)
    return;
  // Out-of-range frames are clamped to the first or last one.
  frame = std::clamp(frame, 0, count - 1);
  if (active_) {
    startFrame_ = frame;
    // Restarting the clock makes counting begin at the frame sought.
    clock_.restart();
  } else {
    stoppedFrame_ = frame;
  }
  update();
}

QImage Animate::frameImage(int index) const {
  if (!clip_)
    return {};
  // Out-of-range indexes draw the first frame.
  if (index < 0 || index >= frameCount())
    index = 0;
  const auto& c = *clip_;
  QImage image(c.width, c.height, QImage::Format_ARGB32);
  // The key colour is each frame's own top-left pixel.
  const avi::Rgb key = c.pixel(std::size_t(index), 0, 0);
  for (int y = 0; y < c.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < c.width; ++x) {
      const avi::Rgb p = c.pixel(std::size_t(index), x, y);
      const bool clear = transparent_ && p.r == key.r && p.g == key.g && p.b == key.b;
      line[x] = clear ? qRgba(0, 0, 0, 0) : qRgb(p.r, p.g, p.b);
    }
  }
  return image;
}

void Animate::setTransparent(bool on) {
  transparent_ = on;
  update();
}

QSize Animate::sizeHint() const {
  // 32x32 is the size hint while no clip is loaded.
  return clip_ ? frameSize() : QSize(32, 32);
}

void Animate::paintEvent(QPaintEvent*) {
  if (!clip_)
    return;
  QPainter painter(this);
  const QImage image = frameImage(currentFrame());
  // Centres the frame; in a smaller widget the offset goes negative and the edges are clipped.
  const QPoint at((width() - image.width()) / 2, (height() - image.height()) / 2);
  painter.drawImage(at, image);
}

} // namespace kx
