#include "jpegreader.h"

#include "../deviceread.h"
#include "allocationlimit.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <cstring>
#include <vector>

#include <jpeglib.h>

// libjpeg reports fatal errors through error_exit, which must not return:
// ours jumps back to the setjmp of the step that called into the library.
// The steps that call it (readHeader, decodeRows) hold no object with a
// destructor, so the jump skips nothing.

namespace {

constexpr int kBufferBytes = 1 << 16;
// Rows handed to the decoder at a time, and the height of the strip that
// collects rows which are turned or converted before they reach the picture.
constexpr int kStripRows = 16;
// A progressive file may hold any number of scans, each a pass over the
// whole picture; real files have about ten.
constexpr int kMaxScans = 1000;
constexpr int kExifOrientationTag = 0x0112;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void errorExit(j_common_ptr cinfo)
{
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void outputNothing(j_common_ptr) {}

void limitScans(j_common_ptr cinfo)
{
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    errorExit(cinfo);
}

// Reads the device in blocks; at its end, an end-of-image marker, so that a
// file cut short decodes what it holds (libjpeg's advice, and Qt's way).
struct Source {
  jpeg_source_mgr pub;
  QIODevice* device;
  JOCTET buffer[kBufferBytes];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
  Source* src = reinterpret_cast<Source*>(cinfo->src);
  const qint64 got = ReadSome(*src->device, reinterpret_cast<char*>(src->buffer), kBufferBytes);
  src->pub.next_input_byte = src->buffer;
  if (got > 0) {
    src->pub.bytes_in_buffer = size_t(got);
  } else {
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.bytes_in_buffer = 2;
  }
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
  Source* src = reinterpret_cast<Source*>(cinfo->src);
  while (count > long(src->pub.bytes_in_buffer)) {
    count -= long(src->pub.bytes_in_buffer);
    fillInput(cinfo);
  }
  if (count > 0) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
  }
}

void termSource(j_decompress_ptr) {}

// The decoder with its error manager, progress check and source; the
// library's memory is released with it.
struct Decoder {
  explicit Decoder(QIODevice& device)
  {
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = errorExit;
    error.pub.output_message = outputNothing;
    progress.progress_monitor = limitScans;
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInput;
    source.pub.skip_input_data = skipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    source.device = &device;
  }
  ~Decoder()
  {
    if (created)
      jpeg_destroy_decompress(&cinfo);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  jpeg_decompress_struct cinfo{};
  bool created = false;
  ErrorManager error;
  jpeg_progress_mgr progress{};
  Source source;
};

uint32_t exifValue(const uint8_t* p, int bytes, bool bigEndian)
{
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= uint32_t(p[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
  return v;
}

// The orientation (1..8) that an "Exif" APP1 block gives its picture in the
// first image directory; 1 when it gives none or an invalid one.
int exifOrientation(const uint8_t* data, size_t size)
{
  constexpr size_t kHeader = 6;  // "Exif\0\0", then the TIFF header
  if (size < kHeader + 8 || std::memcmp(data, "Exif\0\0", kHeader) != 0)
    return 1;
  const uint8_t* tiff = data + kHeader;
  const size_t tiffSize = size - kHeader;
  const bool big = tiff[0] == 'M' && tiff[1] == 'M';
  if (!big && !(tiff[0] == 'I' && tiff[1] == 'I'))
    return 1;
  if (exifValue(tiff + 2, 2, big) != 42)
    return 1;
  const uint32_t directory = exifValue(tiff + 4, 4, big);
  if (directory > tiffSize - 2)
    return 1;
  const uint32_t entries = exifValue(tiff + directory, 2, big);
  constexpr size_t kEntryBytes = 12;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = directory + 2 + i * kEntryBytes;
    if (at + kEntryBytes > tiffSize)
      return 1;
    if (exifValue(tiff + at, 2, big) == kExifOrientationTag) {
      const uint32_t value = exifValue(tiff + at + 8, 2, big);
      return value >= 1 && value <= 8 ? int(value) : 1;
    }
  }
  return 1;
}

// Where the decoded rows go: the picture's pixels, and how a pixel (x, y) of
// the stored picture moves under the orientation.
struct Target {
  uint8_t* bits;
  qsizetype stride;
  int orientation;
  bool cmyk;  // rows come as inverted CMYK and are converted in place
};

// The address of stored pixel (x, y) in the turned picture of a stored
// width x height, and the step to pixel (x + 1, y).
uint8_t* placeOf(const Target& t, int width, int height, int x, int y, qsizetype& step)
{
  const qsizetype s = t.stride;
  switch (t.orientation) {
  case 2: step = -4; return t.bits + y * s + 4 * (width - 1 - x);                 // mirrored
  case 3: step = -4; return t.bits + (height - 1 - y) * s + 4 * (width - 1 - x);  // half turn
  case 4: step = 4; return t.bits + (height - 1 - y) * s + 4 * x;                 // flipped
  case 5: step = s; return t.bits + x * s + 4 * y;                                // transposed
  case 6: step = s; return t.bits + x * s + 4 * (height - 1 - y);                 // quarter turn
  case 7: step = -s; return t.bits + (width - 1 - x) * s + 4 * (height - 1 - y);  // transverse
  case 8: step = -s; return t.bits + (width - 1 - x) * s + 4 * y;                 // three quarters
  default: step = 4; return t.bits + y * s + 4 * x;
  }
}

// Adobe's CMYK is stored inverted: 255 - C and so on. As Qt converts it.
void cmykToRgba(uint8_t* row, int width)
{
  for (int x = 0; x < width; ++x, row += 4) {
    const int k = row[3];
    row[0] = uint8_t(k * row[0] / 255);
    row[1] = uint8_t(k * row[1] / 255);
    row[2] = uint8_t(k * row[2] / 255);
    row[3] = 255;
  }
}

// Copies strip rows [0, count) of stored row first onward to their turned
// places, across the rows first: under a quarter turn those pixels are
// neighbours in one row of the picture.
void placeStrip(const Target& t, const uint8_t* strip, int width, int height, int first, int count)
{
  const qsizetype rowBytes = qsizetype(width) * 4;
  qsizetype step = 0;
  uint8_t* to[kStripRows];
  for (int r = 0; r < count; ++r)
    to[r] = placeOf(t, width, height, 0, first + r, step);
  for (int x = 0; x < width; ++x)
    for (int r = 0; r < count; ++r)
      std::memcpy(to[r] + x * step, strip + r * rowBytes + 4 * x, 4);
}

// The reduction, 1, 2, 4 or 8, that libjpeg's own scaling may take while the
// longer side stays at least minimumEdge; 1 when minimumEdge is 0 or less.
int reductionFor(int width, int height, int minimumEdge)
{
  constexpr int kLargestReduction = 8;
  const int longer = std::max(width, height);
  int reduction = 1;
  while (minimumEdge > 0 && reduction < kLargestReduction && longer / (2 * reduction) >= minimumEdge)
    reduction *= 2;
  return reduction;
}

bool readHeader(Decoder& d, int minimumEdge)
{
  if (setjmp(d.error.jump))
    return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  d.cinfo.progress = &d.progress;
  d.cinfo.src = &d.source.pub;
  jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK)
    return false;
  const J_COLOR_SPACE in = d.cinfo.jpeg_color_space;
  d.cinfo.out_color_space = in == JCS_CMYK || in == JCS_YCCK ? JCS_CMYK : JCS_EXT_RGBA;
  d.cinfo.scale_num = 1;
  d.cinfo.scale_denom = unsigned(reductionFor(int(d.cinfo.image_width), int(d.cinfo.image_height), minimumEdge));
  jpeg_calc_output_dimensions(&d.cinfo);
  return true;
}

// Decodes every row into the target; strip holds kStripRows rows of the
// stored width where rows are turned, else it is unused.
bool decodeRows(Decoder& d, const Target& t, uint8_t* strip)
{
  if (setjmp(d.error.jump))
    return false;
  j_decompress_ptr cinfo = &d.cinfo;
  jpeg_start_decompress(cinfo);
  const int width = int(cinfo->output_width), height = int(cinfo->output_height);
  const qsizetype rowBytes = qsizetype(width) * 4;
  const bool inPlace = t.orientation == 1;
  JSAMPROW rows[kStripRows];
  while (int(cinfo->output_scanline) < height) {
    const int first = int(cinfo->output_scanline);
    const int wanted = std::min(kStripRows, height - first);
    for (int r = 0; r < wanted; ++r)
      rows[r] = inPlace ? t.bits + (first + r) * t.stride : strip + r * rowBytes;
    int got = 0;
    while (got < wanted)
      got += int(jpeg_read_scanlines(cinfo, rows + got, JDIMENSION(wanted - got)));
    if (t.cmyk)
      for (int r = 0; r < got; ++r)
        cmykToRgba(rows[r], width);
    if (!inPlace)
      placeStrip(t, strip, width, height, first, got);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// The orientation in the first "Exif" APP1 block, 1 without one.
int orientationOf(const jpeg_decompress_struct& cinfo)
{
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
      return exifOrientation(m->data, m->data_length);
  return 1;
}

}  // namespace

bool IsJpeg(QIODevice& input)
{
  return input.peek(3) == QByteArray("\xFF\xD8\xFF", 3);
}

bool ReadJpeg(QIODevice& input, int maxEdge, QImage& out)
{
  return ReadJpegReduced(input, maxEdge, 0, out, nullptr);
}

bool ReadJpegReduced(QIODevice& input, int maxEdge, int minimumEdge, QImage& out, QSize* fullSize)
{
  Decoder d(input);
  if (!readHeader(d, minimumEdge))
    return false;
  const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
  if (maxEdge > 0 && (width > maxEdge || height > maxEdge))
    return false;
  const int orientation = orientationOf(d.cinfo);
  const bool quarterTurn = orientation >= 5;
  const QSize stored(int(d.cinfo.image_width), int(d.cinfo.image_height));
  QImage image = allocationlimit::NewImage(quarterTurn ? height : width, quarterTurn ? width : height,
                                           QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull())
    return false;
  // What the library may still allocate, progressive files' coefficients
  // included, within what the cap leaves.
  const int64_t cap = int64_t(allocationlimit::Megabytes()) << 20;
  d.cinfo.mem->max_memory_to_use = long(std::max<int64_t>(cap - image.sizeInBytes(), 1));  // 0 is no limit
  std::vector<uint8_t> strip(orientation == 1 ? 0 : size_t(width) * 4 * kStripRows);
  const Target target{image.bits(), image.bytesPerLine(), orientation, d.cinfo.out_color_space == JCS_CMYK};
  if (!decodeRows(d, target, strip.data()))
    return false;
  out = std::move(image);
  if (fullSize)
    *fullSize = quarterTurn ? stored.transposed() : stored;
  return true;
}
