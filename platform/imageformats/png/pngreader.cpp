#include "pngreader.h"

#include "../deviceread.h"
#include "allocationlimit.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

// libpng reports fatal errors through the error function, which must not
// return: ours jumps back to the setjmp of the step that called into the
// library. The steps that call it (readHeader, readRows) hold no object with
// a destructor, so the jump skips nothing.

namespace {

constexpr size_t kBufferBytes = 1 << 16;
constexpr png_byte kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Chunks whose content is never used: libpng skips them unread.
constexpr png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0eXIf\0sPLT";
constexpr int kIgnoredChunkCount = 6;

void fail(png_structp png, png_const_charp)
{
  png_longjmp(png, 1);
}

void warnNobody(png_structp, png_const_charp) {}

// Reads the device in blocks; libpng asks for a few bytes at a time.
struct Input {
  QIODevice* device;
  size_t at = 0, end = 0;
  png_byte buffer[kBufferBytes];
};

void readInput(png_structp png, png_bytep out, size_t length)
{
  Input* in = static_cast<Input*>(png_get_io_ptr(png));
  while (length > 0) {
    if (in->at == in->end) {
      const qint64 got = ReadSome(*in->device, reinterpret_cast<char*>(in->buffer), qint64(kBufferBytes));
      if (got <= 0)
        png_error(png, "cut short");
      in->at = 0;
      in->end = size_t(got);
    }
    const size_t n = std::min(length, in->end - in->at);
    std::memcpy(out, in->buffer + in->at, n);
    in->at += n;
    out += n;
    length -= n;
  }
}

// The read and info structures, released with it.
struct Decoder {
  explicit Decoder(QIODevice& device)
  {
    input.device = &device;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, warnNobody);
    if (png)
      info = png_create_info_struct(png);
  }
  ~Decoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
  Input input;
};

// What the rows will be after the transformations readHeader sets.
struct Layout {
  int width = 0, height = 0;
  bool wide = false;    // 16 bits a sample (native byte order), else 8
  bool opaque = false;  // no alpha in the file: the filler is 255
  int passes = 1;       // 7 when interlaced
};

bool readHeader(Decoder& d, Layout& layout)
{
  png_structp png = d.png;
  png_infop info = d.info;
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_read_fn(png, &d.input, readInput);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  layout.width = int(png_get_image_width(png, info));
  layout.height = int(png_get_image_height(png, info));
  layout.wide = depth == 16;
  layout.opaque = !(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  if (!(colourType & PNG_COLOR_MASK_COLOR))
    png_set_gray_to_rgb(png);
  if (layout.opaque)
    png_set_filler(png, layout.wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  if (layout.wide)
    png_set_swap(png);
  layout.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == size_t(layout.width) * (layout.wide ? 8 : 4);
}

// Qt's premultiplying, so that the pixels equal its reader's: c * a / 255
// rounded to nearest.
inline uint8_t premultiplied(unsigned c, unsigned a)
{
  const unsigned t = c * a;
  return uint8_t((t + (t >> 8) + 0x80) >> 8);
}

void premultiplyRow(uint8_t* p, int width)
{
  for (int x = 0; x < width; ++x, p += 4) {
    const unsigned a = p[3];
    if (a == 255)
      continue;
    p[0] = premultiplied(p[0], a);
    p[1] = premultiplied(p[1], a);
    p[2] = premultiplied(p[2], a);
  }
}

// 16-bit straight RGBA to 8-bit premultiplied, premultiplying at 16 bits
// first and then narrowing, as Qt converts its 16-bit pictures.
void narrowRow(const uint16_t* in, uint8_t* out, int width)
{
  const auto div65535 = [](uint32_t v) { return (v + (v >> 16) + 0x8000u) >> 16; };
  const auto div257 = [](uint32_t v) { return uint8_t((v * 255 + 32895) >> 16); };  // v / 257 rounded
  for (int x = 0; x < width; ++x, in += 4, out += 4) {
    const uint32_t a = in[3];
    for (int k = 0; k < 3; ++k)
      out[k] = div257(a == 0xFFFF ? in[k] : div65535(in[k] * a));
    out[3] = div257(a);
  }
}

// Reads every row (every pass of an interlaced file) into the picture's rows,
// or at 16 bits through wide: one row, or the whole picture when interlaced.
bool readRows(Decoder& d, const Layout& layout, uint8_t* bits, qsizetype stride, uint16_t* wide)
{
  png_structp png = d.png;
  if (setjmp(png_jmpbuf(png)))
    return false;
  const int width = layout.width, height = layout.height;
  const qsizetype wideStride = qsizetype(width) * 4;
  if (layout.passes > 1) {
    for (int pass = 0; pass < layout.passes; ++pass)
      for (int y = 0; y < height; ++y)
        png_read_row(png, layout.wide ? reinterpret_cast<png_bytep>(wide + y * wideStride) : bits + y * stride,
                     nullptr);
    for (int y = 0; y < height; ++y) {
      if (layout.wide)
        narrowRow(wide + y * wideStride, bits + y * stride, width);
      else if (!layout.opaque)
        premultiplyRow(bits + y * stride, width);
    }
  } else {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = bits + y * stride;
      if (layout.wide) {
        png_read_row(png, reinterpret_cast<png_bytep>(wide), nullptr);
        narrowRow(wide, row, width);
      } else {
        png_read_row(png, row, nullptr);
        if (!layout.opaque)
          premultiplyRow(row, width);
      }
    }
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool IsPng(QIODevice& input)
{
  return input.peek(sizeof kSignature) == QByteArray(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
}

bool ReadPng(QIODevice& input, int maxEdge, QImage& out)
{
  Decoder d(input);
  Layout layout;
  if (!d.info || !readHeader(d, layout))
    return false;
  if (maxEdge > 0 && (layout.width > maxEdge || layout.height > maxEdge))
    return false;
  QImage image = allocationlimit::NewImage(layout.width, layout.height, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull())
    return false;
  std::vector<uint16_t> wide;
  if (layout.wide) {
    const int64_t rows = layout.passes > 1 ? layout.height : 1;
    if (!allocationlimit::Fits(rows * layout.width + image.sizeInBytes() / 8, 8))
      return false;
    wide.resize(size_t(rows) * size_t(layout.width) * 4);
  }
  if (!readRows(d, layout, image.bits(), image.bytesPerLine(), wide.data()))
    return false;
  out = std::move(image);
  return true;
}
