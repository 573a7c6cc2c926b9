#include "stylefile.h"

#include "allocationlimit.h"
#include "bytestream.h"
#include "composeicon.h"
#include "compositionsource.h"
#include "fileerrors.h"
#include "layercopies.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

// The layers of a record, in file order. The writer never stores the shadow.
const std::array<QString, 5> kLayerNames = {TextureLayerName, MaskLayerName, BackgroundLayerName, FrontLayerName,
                                            ShadowLayerName};
constexpr int kWrittenLayers = 4;
constexpr int kRecordCount = 8;
constexpr int kKeptRecord = 7;  // counting from 1
// After the magic: reserved, 3 unused values, the table's entry count.
constexpr int kHeaderSize = 20;
constexpr int kTableEntrySize = 12;
// A record ends with its kind and 11 shape values, 4 bytes each.
constexpr int kRecordTailSize = 48;
constexpr int kThumbnailPadding = 4;
constexpr uint32_t kLayerPresent = 0xFFFFFFFFu;
// Layer pictures are 256 x 256; the codec refuses a picture with a longer
// edge from its header, like one that does not decode, so that no style file
// can make the reader allocate more than 64 MB for a layer.
constexpr int kMaxLayerEdge = 4096;
// The most a picture of at most kMaxLayerEdge a side takes in any format the
// codec reads (BMP, TIFF, PSD, TGA, PNG, JPEG, JPEG 2000, ICNS, GIF). Its
// widest pixels are four 32-bit channels, 16 bytes (TIFF's float RGBA,
// JPEG 2000's deepest components; PSD's 20 of 32-bit CMYK with opacity are
// stored raw or PackBits coded, which adds at most 1 in 128). The worst
// compression grows its input by 3/2 (LZW in TIFF and GIF: a code of up to
// 12 bits for a byte); headers, palettes, row tables and metadata get 16 MiB.
// That is 400 MiB: a layer stored longer is no such picture, and is passed
// over with a seek, never read.
constexpr qint64 kWidestPixelBytes = 16;
constexpr qint64 kLongestLayer = qint64(kMaxLayerEdge) * kMaxLayerEdge * kWidestPixelBytes * 3 / 2 + (qint64(16) << 20);
// Reads of unknown-length (sequential) streams grow their buffer by this much.
constexpr qint64 kReadChunk = 1 << 20;

// Raised inside the reader when a field is not complete or a count runs past
// the end of the stream; never leaves this file.
struct StreamCutShort {};
// Raised inside the reader when the stream reports a read error; leaves the
// reader as EFOpenError.
struct StreamFailed {};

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
    if (got < 0)
      throw StreamFailed{};
    if (got == 0)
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

QByteArray readString(QIODevice& stream)
{
  const auto count = int32_t(readU32(stream));
  return readBytes(stream, count);
}

// Reads one record; with content, keeps its layers and shape there.
void ReadStyleRecord(QIODevice& stream, TStyleFileContent* content)
{
  readU32(stream);  // record header
  for (const QString& layer : kLayerNames) {
    if (readU32(stream) == 0)
      continue;
    skipBytes(stream, int32_t(readU32(stream)));  // the layer's name
    const uint32_t size = readU32(stream);
    if (!content || size > kLongestLayer) {
      skipBytes(stream, size);
      if (content)
        content->Layers.push_back({layer, {}});
      continue;
    }
    content->Layers.push_back({layer, readBytes(stream, size)});
  }

  const QByteArray tail = readBytes(stream, kRecordTailSize);
  if (!content)
    return;
  ByteReader fields(tail);
  content->Kind = fields.U32LE();
  for (float& value : content->Shape)
    value = fields.F32LE();
}

// A layer as the item keeps it: its 48-pixel copy, then the decoded picture,
// which is decoded once and handed over without a copy.
void addLayer(TpvStyleItem& item, const TStyleFileContent::Layer& layer)
{
  TpvBitmap decoded(1, 1);  // stays 1 x 1 and transparent when nothing decodes
  decoded.LoadFromStream(layer.Encoded, kMaxLayerEdge);

  DrawLayerCopy(item.AddImage(layer.Name + LayerCopySuffix, false).Bitmap, decoded);

  // Shares decoded's pixels, which become this image's own when decoded goes.
  item.AddImage(layer.Name, false).Bitmap.SetImage(decoded.Image());
}

QString streamName(const QIODevice& stream)
{
  const auto* file = qobject_cast<const QFileDevice*>(&stream);
  return file ? file->fileName() : QString();
}

// Appends a length-prefixed byte string.
void appendStr(ByteWriter& out, QByteArrayView s)
{
  out.U32LE(uint32_t(s.size())).Bytes(s);
}

// Whether the stream took all of the bytes.
bool writeAll(QIODevice& stream, const QByteArray& bytes)
{
  return stream.write(bytes) == bytes.size();
}

QByteArray encodePng(const TpvBitmap& bitmap)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!bitmap.SaveToStream(buffer, "png"))
    return {};  // stored with size 0; read back as a 1 x 1 transparent layer
  return buffer.data();
}

void WriteStyleRecord(ByteWriter& out, const TpvStyleItem& item, bool empty)
{
  out.U32LE(0);  // record header
  for (int i = 0; i < kWrittenLayers; ++i) {
    const TpvImage* layer = empty ? nullptr : item.FindImage(kLayerNames[i]);
    if (!layer) {
      out.U32LE(0);
      continue;
    }
    out.U32LE(kLayerPresent);
    appendStr(out, {});
    appendStr(out, encodePng(layer->Bitmap));
  }
  out.U32LE(0);  // "shadow" is never written
  out.U32LE(item.Kind);
  for (float value : item.Quad)
    out.F32LE(value);
  out.F32LE(item.TranslateX).F32LE(item.TranslateY).F32LE(item.Angle);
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
  } catch (const StreamFailed&) {
    throw EFOpenError(streamName(stream));
  }
}

bool WriteStr(QIODevice& stream, const QByteArray& s)
{
  QByteArray bytes;
  ByteWriter out(bytes);
  appendStr(out, s);
  return writeAll(stream, bytes);
}

std::optional<TStyleFileContent> ReadStyleFileContent(QIODevice& stream, const QString& path)
{
  try {
    if (readString(stream) != kStyleFileMagic)
      return std::nullopt;
    const QByteArray header = readBytes(stream, kHeaderSize);
    ByteReader fields(header);
    fields.Skip(16);  // reserved, then 3 unused values
    const uint32_t entries = fields.U32LE();
    skipBytes(stream, qint64(entries) * kTableEntrySize);

    TStyleFileContent content;
    for (int record = 1; record <= kRecordCount; ++record)
      ReadStyleRecord(stream, record == kKeptRecord ? &content : nullptr);
    return content;
  } catch (const StreamCutShort&) {
    return std::nullopt;
  } catch (const StreamFailed&) {
    throw EFOpenError(path.isEmpty() ? streamName(stream) : path);
  }
}

std::unique_ptr<TpvStyleItem> MakeStyleShape(const TStyleFileContent& content)
{
  auto item = std::make_unique<TpvStyleItem>();
  item->Width = StyleItemWidth;
  item->Kind = uint8_t(content.Kind & 0xFF);
  std::copy_n(content.Shape, 8, item->Quad);
  item->TranslateX = content.Shape[8];
  item->TranslateY = content.Shape[9];
  item->Angle = content.Shape[10];
  return item;
}

void AddStyleLayers(TpvStyleItem& item, const TStyleFileContent& content)
{
  for (const TStyleFileContent::Layer& layer : content.Layers)
    addLayer(item, layer);
}

TpvImage& AddThumbnailImage(TpvStyleItem& item)
{
  TpvImage& result = item.AddImage(ThumbnailImageName, true);
  result.HitTest = false;
  result.Padding = kThumbnailPadding;
  result.Bitmap.SetSize(ThumbnailSize, ThumbnailSize);
  return result;
}

void AddThumbnail(TpvStyleItem& item, TCompositionSource& source)
{
  ComposeIcon(source, AddThumbnailImage(item).Bitmap, item);
}

void ReadStyleFile(TStyleList& list, QIODevice& stream, TCompositionSource& source)
{
  // A file that is cut short adds no style: the item is made only once
  // record 8 has been read whole.
  const std::optional<TStyleFileContent> content = ReadStyleFileContent(stream);
  if (!content)
    return;
  std::unique_ptr<TpvStyleItem> item = MakeStyleShape(*content);
  AddStyleLayers(*item, *content);
  AddThumbnail(*item, source);
  list.push_back(std::move(item));
}

bool WriteStyleFile(QIODevice& stream, const TpvStyleItem& item)
{
  QByteArray bytes;
  ByteWriter out(bytes);
  appendStr(out, kStyleFileMagic);
  out.U32LE(0);
  for (int i = 0; i < 3; ++i)
    out.F32LE(0);
  out.U32LE(0);  // no table entries
  for (int record = 1; record <= kRecordCount; ++record)
    WriteStyleRecord(out, item, record != kKeptRecord);
  return writeAll(stream, bytes);
}
