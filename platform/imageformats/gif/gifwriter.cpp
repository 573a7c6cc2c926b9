/*
 * Encodes a QImage as a one-frame GIF through giflib, writing into a QIODevice through a callback.
 * WriteGif converts to RGBA8888, gathers the colours of the opaque pixels in scan order and notes
 * whether any pixel is transparent. It builds a palette, exact when the colours fit and quantised
 * otherwise, then writes the lines in a second scan that consumes the opaque indices in that same
 * order. The unique_ptr deleters close the file and free the map on each early return.
 */
#include "gifwriter.h"

#include <QIODevice>

#include <gif_lib.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kPaletteSize = 256;
constexpr int kMaxEdge = 65535;  // 16-bit fields
// Alpha 128 and above counts as opaque, 127 and below as transparent; both scans use this one
// test.
constexpr uchar kOpaqueFrom = 128;

struct GifCloser {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

int writeToDevice(GifFileType* gif, const GifByteType* bytes, int count)
{
  // UserData is the device given to EGifOpen below; the device's byte count, or -1, goes back to
  // giflib.
  auto* out = static_cast<QIODevice*>(gif->UserData);
  return int(out->write(reinterpret_cast<const char*>(bytes), count));
}

inline quint32 rgbOf(const uchar* px)
{
  return quint32(px[0]) << 16 | quint32(px[1]) << 8 | px[2];
}

// Indices of the opaque pixels into palette; false when they hold more than
// `room` colours.
bool exactPalette(const std::vector<quint32>& colours, int room, std::vector<GifColorType>& palette,
                  std::vector<GifPixelType>& indices)
{
  std::unordered_map<quint32, GifPixelType> seen;
  indices.resize(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    // A new colour takes the next index, which is the map's size before insertion; a repeat gets
    // its first index. Example: colours A, B, A give indices 0, 1, 0 and palette A, B.
    auto [it, added] = seen.try_emplace(colours[i], GifPixelType(seen.size()));
    if (added) {
      // Fails on the colour after room distinct ones and leaves palette partly filled, so the
      // caller clears it.
      if (int(seen.size()) > room)
        return false;
      palette.push_back({GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8), GifByteType(colours[i])});
    }
    indices[i] = it->second;
  }
  return true;
}

bool quantisedPalette(const std::vector<quint32>& colours, int room, std::vector<GifColorType>& palette,
                      std::vector<GifPixelType>& indices)
{
  const size_t n = colours.size();
  std::vector<GifByteType> red(n), green(n), blue(n);
  for (size_t i = 0; i < n; ++i)
    red[i] = GifByteType(colours[i] >> 16), green[i] = GifByteType(colours[i] >> 8), blue[i] = GifByteType(colours[i]);
  indices.resize(n);
  palette.assign(size_t(room), {});
  int size = room;
  // The n colours go in as an image one pixel high and n wide; size goes in as the limit, and the
  // palette is cut to whatever it holds afterwards.
  if (GifQuantizeBuffer(unsigned(n), 1, &size, red.data(), green.data(), blue.data(), indices.data(),
                        palette.data()) != GIF_OK)
    return false;
  palette.resize(size_t(size));
  return true;
}

}  // namespace

bool WriteGif(const QImage& image, QIODevice& out)
{
  if (image.isNull() || image.width() > kMaxEdge || image.height() > kMaxEdge)
    return false;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull())
    return false;
  const int width = rgba.width(), height = rgba.height();

  std::vector<quint32> colours;  // of the opaque pixels, in pixel order
  bool anyTransparent = false;
  for (int y = 0; y < height; ++y) {
    const uchar* px = rgba.constScanLine(y);
    for (int x = 0; x < width; ++x, px += 4) {
      if (px[3] >= kOpaqueFrom)
        colours.push_back(rgbOf(px));
      else
        anyTransparent = true;
    }
  }
  // One slot is kept for the transparent index, so with transparency at most 255 colours remain.
  const int room = kPaletteSize - (anyTransparent ? 1 : 0);
  std::vector<GifColorType> palette;
  std::vector<GifPixelType> opaqueIndices;
  if (!exactPalette(colours, room, palette, opaqueIndices)) {
    palette.clear();
    if (!quantisedPalette(colours, room, palette, opaqueIndices))
      return false;
  }
  const int transparentIndex = anyTransparent ? int(palette.size()) : -1;
  if (anyTransparent)
    palette.push_back({0, 0, 0});
  // Example: 5 entries give 8, and 1 or 0 entries give 2; the padding is black.
  int mapSize = 2;  // GIF colour tables hold a power of two, at least 2
  while (mapSize < int(palette.size()))
    mapSize *= 2;
  palette.resize(size_t(mapSize), GifColorType{0, 0, 0});
  std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(mapSize, palette.data()));
  if (!map)
    return false;

  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, writeToDevice, &error));
  if (!gif)
    return false;
  // A true second argument selects GIF89a, which the graphics control extension needs.
  EGifSetGifVersion(gif.get(), anyTransparent);
  if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) != GIF_OK)
    return false;
  if (anyTransparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
      return false;
  }
  if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) != GIF_OK)
    return false;
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  size_t next = 0;
  for (int y = 0; y < height; ++y) {
    const uchar* px = rgba.constScanLine(y);
    for (int x = 0; x < width; ++x, px += 4)
      line[size_t(x)] = px[3] >= kOpaqueFrom ? opaqueIndices[next++] : GifPixelType(transparentIndex);
    if (EGifPutLine(gif.get(), line.data(), width) != GIF_OK)
      return false;
  }
  int closeError = 0;
  // Released first so the deleter does not close the file a second time.
  const bool closed = EGifCloseFile(gif.release(), &closeError) == GIF_OK;
  return closed;
}
