#include "stylefile.h"

#include "composeicon.h"
#include "compositionsource.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The layers of a record, in file order. The writer never stores the shadow.
const std::array<QString, 5> kLayerNames = {TextureLayerName, MaskLayerName, BackgroundLayerName,
                                            FrontLayerName, ShadowLayerName};
constexpr int kWrittenLayers = 4;
constexpr int kRecordCount = 8;
constexpr int kKeptRecord = 7;  // counting from 1
constexpr int kTableEntrySize = 12;
constexpr int kThumbnailPadding = 4;
constexpr uint32_t kLayerPresent = 0xFFFFFFFFu;
// Layer pictures are 256 x 256; a picture with a longer edge is refused like
// one that does not decode, so that no style file can make the reader
// allocate more than 64 MB for a layer.
constexpr int kMaxLayerEdge = 4096;
// Reads of unknown-length (sequential) streams grow their buffer by this much.
constexpr qint64 kReadChunk = 1 << 20;

// Raised inside the reader when a field is not complete or a count runs past
// the end of the stream; never leaves this file.
struct StreamCutShort {};

// Bytes left in a stream whose size is known, or -1 for a sequential one.
qint64 bytesRemaining(const QIODevice& stream)
{
  if (stream.isSequential())
    return -1;
  return std::max<qint64>(stream.size() - stream.pos(), 0);
}

void checkRemaining(const QIODevice& stream, qint64 count)
{
  const qint64 remaining = bytesRemaining(stream);
  if (count < 0 || (remaining >= 0 && count > remaining))
    throw StreamCutShort{};
}

void readExactly(QIODevice& stream, char* data, qint64 count)
{
  while (count > 0) {
    const qint64 got = stream.read(data, count);
    if (got <= 0)
      throw StreamCutShort{};
    data += got;
    count -= got;
  }
}

// Exactly count bytes; the buffer never grows beyond the bytes that arrived.
QByteArray readBytes(QIODevice& stream, qint64 count)
{
  checkRemaining(stream, count);
  QByteArray bytes;
  if (!stream.isSequential())
    bytes.reserve(count);
  while (bytes.size() < count) {
    const qsizetype done = bytes.size();
    const qint64 part = std::min(kReadChunk, count - done);
    bytes.resize(done + part);
    readExactly(stream, bytes.data() + done, part);
  }
  return bytes;
}

void skipBytes(QIODevice& stream, qint64 count)
{
  checkRemaining(stream, count);
  if (!stream.isSequential()) {
    if (!stream.seek(stream.pos() + count))
      throw StreamCutShort{};
    return;
  }
  char scratch[4096];
  while (count > 0) {
    const qint64 part = std::min<qint64>(count, sizeof scratch);
    readExactly(stream, scratch, part);
    count -= part;
  }
}

uint32_t readU32(QIODevice& stream)
{
  char bytes[4];
  readExactly(stream, bytes, sizeof bytes);
  return qFromLittleEndian<uint32_t>(bytes);
}

float readF32(QIODevice& stream)
{
  const uint32_t bits = readU32(stream);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

QByteArray readString(QIODevice& stream)
{
  const auto count = int32_t(readU32(stream));
  return readBytes(stream, count);
}

// Whether the picture's stated size, where its format tells it without
// decoding, is within kMaxLayerEdge.
bool layerSizeAllowed(const QByteArray& encoded)
{
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  const QSize size = QImageReader(&buffer).size();
  return !size.isValid() || (size.width() <= kMaxLayerEdge && size.height() <= kMaxLayerEdge);
}

// A decoded layer as the item keeps it: its 48-pixel copy, then itself.
void addLayer(TpvStyleItem& item, const QString& name, const QByteArray& encoded)
{
  TpvBitmap decoded(1, 1);  // stays 1 x 1 and transparent when nothing decodes
  if (layerSizeAllowed(encoded))
    decoded.LoadFromStream(encoded);

  TpvImage& small = item.AddImage(name + LayerCopySuffix, false);
  small.Bitmap.SetSize(ThumbnailSize, ThumbnailSize);
  small.Bitmap.Canvas().DrawBitmap(decoded, {0, 0, float(decoded.Width()), float(decoded.Height())},
                                   {0, 0, ThumbnailSize, ThumbnailSize});

  TpvImage& full = item.AddImage(name, false);
  full.Bitmap.Assign(decoded);
}

void readRecord(std::unique_ptr<TpvStyleItem>& item, QIODevice& stream,
                TCompositionSource& source, bool keep)
{
  std::unique_ptr<TpvStyleItem> made;
  if (keep) {
    made = std::make_unique<TpvStyleItem>();
    made->Width = StyleItemWidth;
  }

  readU32(stream);  // record header
  for (const QString& layer : kLayerNames) {
    if (readU32(stream) == 0)
      continue;
    skipBytes(stream, int32_t(readU32(stream)));  // the layer's name
    const uint32_t size = readU32(stream);
    if (!keep) {
      skipBytes(stream, size);
      continue;
    }
    addLayer(*made, layer, readBytes(stream, size));
  }

  const uint32_t kind = readU32(stream);
  float shape[11];
  for (float& value : shape)
    value = readF32(stream);
  if (!keep)
    return;

  made->Kind = uint8_t(kind & 0xFF);
  std::copy_n(shape, 8, made->Quad);
  made->TranslateX = shape[8];
  made->TranslateY = shape[9];
  made->Angle = shape[10];

  TpvImage& result = made->AddImage(ThumbnailImageName, true);
  result.HitTest = false;
  result.Padding = kThumbnailPadding;
  result.Bitmap.SetSize(ThumbnailSize, ThumbnailSize);
  ComposeIcon(source, result.Bitmap, *made);
  item = std::move(made);
}

// Collects the writes of one file, remembering whether all of them completed.
class StyleWriter {
public:
  explicit StyleWriter(QIODevice& stream) : FStream(stream) {}

  void Bytes(const QByteArray& bytes)
  {
    if (FOk && !bytes.isEmpty())
      FOk = FStream.write(bytes) == bytes.size();
  }
  void U32(uint32_t value)
  {
    char bytes[4];
    qToLittleEndian(value, bytes);
    Bytes(QByteArray(bytes, sizeof bytes));
  }
  void F32(float value)
  {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
  }
  void Str(const QByteArray& s)
  {
    U32(uint32_t(s.size()));
    Bytes(s);
  }
  bool Ok() const { return FOk; }

private:
  QIODevice& FStream;
  bool FOk = true;
};

QByteArray encodePng(const TpvBitmap& bitmap)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!bitmap.SaveToStream(buffer, "png"))
    return {};  // stored with size 0; read back as a 1 x 1 transparent layer
  return buffer.data();
}

void writeRecord(StyleWriter& out, const TpvStyleItem& item, bool empty)
{
  out.U32(0);  // record header
  for (int i = 0; i < kWrittenLayers; ++i) {
    const TpvImage* layer = empty ? nullptr : item.FindImage(kLayerNames[i]);
    if (!layer) {
      out.U32(0);
      continue;
    }
    out.U32(kLayerPresent);
    out.Str({});
    const QByteArray png = encodePng(layer->Bitmap);
    out.U32(uint32_t(png.size()));
    out.Bytes(png);
  }
  out.U32(0);  // "shadow" is never written
  out.U32(item.Kind);
  for (float value : item.Quad)
    out.F32(value);
  out.F32(item.TranslateX);
  out.F32(item.TranslateY);
  out.F32(item.Angle);
}

}  // namespace

QByteArray ReadStr(QIODevice& stream, bool* complete)
{
  if (complete)
    *complete = true;
  try {
    return readString(stream);
  } catch (const StreamCutShort&) {
    if (complete)
      *complete = false;
    return {};
  }
}

bool WriteStr(QIODevice& stream, const QByteArray& s)
{
  StyleWriter out(stream);
  out.Str(s);
  return out.Ok();
}

bool ReadStyleRecord(std::unique_ptr<TpvStyleItem>& item, QIODevice& stream,
                     TCompositionSource& source, bool keep)
{
  item.reset();
  try {
    readRecord(item, stream, source, keep);
    return true;
  } catch (const StreamCutShort&) {
    item.reset();
    return false;
  }
}

void ReadStyleFile(TStyleList& list, QIODevice& stream, TCompositionSource& source)
{
  // A file that is cut short adds no style: the item made from record 7 joins
  // the list only once record 8 has been read whole.
  try {
    if (readString(stream) != kStyleFileMagic)
      return;
    readU32(stream);  // reserved
    for (int i = 0; i < 3; ++i)
      readF32(stream);
    const uint32_t entries = readU32(stream);
    skipBytes(stream, qint64(entries) * kTableEntrySize);

    std::unique_ptr<TpvStyleItem> kept;
    for (int record = 1; record <= kRecordCount; ++record) {
      std::unique_ptr<TpvStyleItem> item;
      readRecord(item, stream, source, record == kKeptRecord);
      if (item)
        kept = std::move(item);
    }
    list.push_back(std::move(kept));
  } catch (const StreamCutShort&) {
  }
}

bool WriteStyleRecord(QIODevice& stream, const TpvStyleItem& item, bool empty)
{
  StyleWriter out(stream);
  writeRecord(out, item, empty);
  return out.Ok();
}

bool WriteStyleFile(QIODevice& stream, const TpvStyleItem& item)
{
  StyleWriter out(stream);
  out.Str(kStyleFileMagic);
  out.U32(0);
  for (int i = 0; i < 3; ++i)
    out.F32(0);
  out.U32(0);  // no table entries
  for (int record = 1; record <= kRecordCount; ++record)
    writeRecord(out, item, record != kKeptRecord);
  return out.Ok();
}
