// The busy window's animation control: plays an uncompressed AVI clip in a loop.
//
// No message loop runs while an engine call works, so timer events cannot be relied on to
// move the picture. The frame shown is therefore worked out from the time elapsed since
// start(): whoever repaints the control (the timer while the loop runs, or a direct
// repaint() from an engine callback) gets the frame that is due at that moment.
#pragma once

#include "platform/animate/AviFile.h"

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace kx {

class Animate : public QWidget {
  Q_OBJECT

public:
  explicit Animate(QWidget* parent = nullptr);

  // Loads a clip. A missing, unreadable or malformed file gives false, shows nothing and
  // reports nothing; an earlier clip is closed either way.
  bool open(const QString& path);
  void close();
  bool isOpen() const { return clip_.has_value(); }
  QString fileName() const { return fileName_; }

  int frameCount() const;
  QSize frameSize() const;
  int frameIntervalMs() const;

  // Playing loops through all frames until stop(). start() on a closed control does nothing.
  void start();
  void stop();
  bool isActive() const { return active_; }

  // The frame due now (while playing) or the frame left showing (while stopped).
  int currentFrame() const;
  void seek(int frame);

  // The picture of frame `index` (0 when out of range); a null image when nothing is open.
  QImage frameImage(int index) const;

  // Like the Windows control's transparent style: pixels of the colour of a frame's
  // top-left pixel let the window show through.
  void setTransparent(bool on);
  bool isTransparent() const { return transparent_; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::optional<avi::Clip> clip_;
  QString fileName_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool active_ = false;
  bool transparent_ = false;
  int startFrame_ = 0;
  int stoppedFrame_ = 0;
};

} // namespace kx
