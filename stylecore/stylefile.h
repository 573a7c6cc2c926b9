#pragma once

// The style file ".qfsp": one style, little-endian, floats in IEEE binary32.
//
//   stream string  magic "QF_STYLE_FILE_4"
//   int32, 3 x float32   reserved (0)
//   uint32 N, N x 12 bytes   reserved table (N = 0)
//   8 records, of which record 7 is the style:
//     int32 header (0)
//     5 layer blocks: texture, mask, style, top, shadow
//       int32 present flag (-1 present, 0 absent; any non-zero reads as present)
//       present only: stream string name (empty), uint32 size, size bytes of picture
//     int32 Kind (low byte kept), 8 x float32 Quad, TranslateX, TranslateY, Angle
//
// A stream string is an int32 byte count followed by that many bytes.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "tpvstyleitem.h"

class QIODevice;
class TCompositionSource;

inline constexpr char kStyleFileMagic[] = "QF_STYLE_FILE_4";

// Reads one stream string. A negative count, or one larger than the bytes
// that remain, reads nothing further and gives an empty string with
// *complete set false (when given). A read error of the stream raises
// EFOpenError with its file name.
QByteArray ReadStr(QIODevice& stream, bool* complete = nullptr);
// Writes s as one stream string. Returns whether every byte was written.
bool WriteStr(QIODevice& stream, const QByteArray& s);

// One style file as read, before its layers are decoded: record 7's shape and
// the encoded pictures of its present layers.
struct TStyleFileContent {
  struct Layer {
    QString Name;        // "texture", "mask", "style", "top" or "shadow"
    QByteArray Encoded;  // empty when the stored picture is too long to decode
  };
  std::vector<Layer> Layers;  // in file order
  uint32_t Kind = 0;          // as stored; the item keeps the low byte
  float Shape[11] = {};       // Quad, TranslateX, TranslateY, Angle
};

// Reads one style file from the stream's position without decoding anything.
// A file with another magic, or one that ends early or whose counts run past
// its end, gives nothing and raises nothing; the reader never reads or
// allocates beyond what remains. A layer stored longer than any picture of
// at most 4,096 pixels a side can take (400 MiB) is passed over without being
// read, and decodes as nothing. A read error of the stream
// (not its end) raises EFOpenError naming path, by default the stream's file
// name.
std::optional<TStyleFileContent> ReadStyleFileContent(QIODevice& stream, const QString& path = {});

// The item of a file read, without its pictures: Width 60 and its shape.
std::unique_ptr<TpvStyleItem> MakeStyleShape(const TStyleFileContent& content);
// Appends each layer of content to item: its 48-pixel copy, then the decoded
// picture. Touches nothing shared, so it may run on any thread.
void AddStyleLayers(TpvStyleItem& item, const TStyleFileContent& content);

// Adds the "result" thumbnail image to item, 48 pixels square and not yet
// composed (transparent), and returns it.
TpvImage& AddThumbnailImage(TpvStyleItem& item);
// Adds the "result" thumbnail to item, composed from source at 48 pixels.
void AddThumbnail(TpvStyleItem& item, TCompositionSource& source);

// Reads one style file from the stream's position and, when its magic matches
// and the file is whole, appends one new item (with its "result" thumbnail
// composed at 48 pixels from source) to list. Otherwise as
// ReadStyleFileContent. Failures of the stream or of memory reach the caller.
void ReadStyleFile(TStyleList& list, QIODevice& stream, TCompositionSource& source);

// Writes item as a whole style file at the stream's position: records 1 to 6
// and 8 empty, record 7 with the layers texture, mask, style and top that
// item holds. Returns whether every byte was written.
bool WriteStyleFile(QIODevice& stream, const TpvStyleItem& item);
