// Draws the busy window's animation and writes it as Process.avi: sheets of paper fly in an
// arc out of an open folder on the left into a box on the right, one after the other.
//
//   kx_make_process_avi <output file>
//
// The clip is 8-bit with a small palette, so it stays small. Its background is one colour
// that appears nowhere else: the busy window plays it with that colour see-through.
#include "platform/animate/AviFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 60;
constexpr int kFrames = 24;
constexpr std::uint32_t kMicroSecPerFrame = 66666; // 15 frames a second

enum Colour : std::uint8_t {
  Background,
  Ink,
  Paper,
  Writing,
  FolderBack,
  FolderFront,
  BoxSide,
  BoxFront,
  BoxShadow,
};

const std::vector<kx::avi::Rgb> kPalette = {
    {0, 128, 128},   // Background: a teal no drawing uses
    {32, 32, 32},    // Ink
    {255, 255, 255}, // Paper
    {40, 80, 200},   // Writing
    {214, 170, 50},  // FolderBack
    {245, 205, 80},  // FolderFront
    {150, 100, 50},  // BoxSide
    {190, 135, 70},  // BoxFront
    {110, 70, 35},   // BoxShadow
};

class Canvas {
public:
  Canvas() : px_(std::size_t(kWidth) * kHeight, Background) {}
  void set(int x, int y, std::uint8_t c) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
      px_[std::size_t(y) * kWidth + x] = c;
  }
  void fill(int x0, int y0, int x1, int y1, std::uint8_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        set(x, y, c);
  }
  void frame(int x0, int y0, int x1, int y1, std::uint8_t c) {
    for (int x = x0; x <= x1; ++x) {
      set(x, y0, c);
      set(x, y1, c);
    }
    for (int y = y0; y <= y1; ++y) {
      set(x0, y, c);
      set(x1, y, c);
    }
  }
  // A box drawn with its outline.
  void panel(int x0, int y0, int x1, int y1, std::uint8_t c) {
    fill(x0, y0, x1, y1, c);
    frame(x0, y0, x1, y1, Ink);
  }
  // A sheet of w x h centred on (cx, cy), turned by `angle`, with ruled lines.
  void sheet(double cx, double cy, double w, double h, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double reach = std::hypot(w, h) / 2 + 1;
    for (int y = int(cy - reach); y <= int(cy + reach); ++y)
      for (int x = int(cx - reach); x <= int(cx + reach); ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double u = dx * c + dy * s, v = -dx * s + dy * c; // in the sheet's own axes
        if (std::abs(u) > w / 2 || std::abs(v) > h / 2)
          continue;
        const double fromTop = v + h / 2;
        if (std::abs(u) > w / 2 - 1 || std::abs(v) > h / 2 - 1)
          set(x, y, Ink);
        else if (fromTop > 3 && fromTop < h - 2 && std::abs(u) < w / 2 - 2.5 &&
                 int(fromTop) % 3 == 0)
          set(x, y, Writing);
        else
          set(x, y, Paper);
      }
  }
  const std::vector<std::uint8_t>& pixels() const { return px_; }

private:
  std::vector<std::uint8_t> px_;
};

// The folder's back and the box's inside go behind the sheets, their fronts in front.
void drawFolderBack(Canvas& c) {
  c.panel(6, 22, 20, 27, FolderBack); // tab
  c.panel(6, 26, 46, 54, FolderBack);
}
void drawFolderFront(Canvas& c) {
  c.panel(10, 34, 50, 54, FolderFront);
}
void drawBoxBack(Canvas& c) {
  c.panel(150, 24, 194, 34, BoxShadow); // open top, seen from above
}
void drawBoxFront(Canvas& c) {
  c.panel(150, 32, 194, 56, BoxFront);
  c.panel(186, 32, 194, 56, BoxSide);
  c.fill(168, 32, 176, 40, Paper); // label
  c.frame(168, 32, 176, 40, Ink);
}

std::vector<std::uint8_t> drawFrame(int index) {
  Canvas c;
  drawFolderBack(c);
  drawBoxBack(c);
  // Two sheets in flight, half a loop apart.
  for (double phase : {0.0, 0.5}) {
    const double t = std::fmod(double(index) / kFrames + phase, 1.0);
    const double x = 28 + t * (172 - 28);
    const double y = 40 - std::sin(t * std::numbers::pi) * 27;
    c.sheet(x, y, 14, 18, t * std::numbers::pi);
  }
  drawFolderFront(c);
  drawBoxFront(c);
  return c.pixels();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  kx::avi::Frames8 clip;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.microSecPerFrame = kMicroSecPerFrame;
  clip.palette = kPalette;
  for (int i = 0; i < kFrames; ++i)
    clip.frames.push_back(drawFrame(i));
  const auto bytes = kx::avi::write(clip);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
