#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "fileerrors.h"
#include "stylefile.h"
#include "testsource.h"

namespace {

// A random-access stream over bytes.
struct ReadBuffer {
  QByteArray Bytes;
  QBuffer Buffer;
  explicit ReadBuffer(const QByteArray& bytes) : Bytes(bytes), Buffer(&Bytes) { Buffer.open(QIODevice::ReadOnly); }
};

// A stream whose length the reader cannot know in advance.
class SequentialBuffer : public QIODevice {
public:
  explicit SequentialBuffer(const QByteArray& bytes) : FBytes(bytes) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 maxSize) override
  {
    const qint64 n = std::min<qint64>(maxSize, FBytes.size() - FDone);
    std::memcpy(data, FBytes.constData() + FDone, size_t(n));
    FDone += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FBytes;
  qint64 FDone = 0;
};

// A file whose device fails (a read error, not its end) once reading reaches
// failAt.
class FailingFile : public QFile {
public:
  FailingFile(const QString& name, qint64 failAt) : QFile(name), FFailAt(failAt) {}

protected:
  qint64 readData(char* data, qint64 maxSize) override
  {
    if (pos() >= FFailAt)
      return -1;
    return QFile::readData(data, std::min(maxSize, FFailAt - pos()));
  }

private:
  qint64 FFailAt;
};

// A random-access stream of size bytes: head, zeros, then tail at its end,
// like a sparse file. Counts the bytes it hands out, and fails past a
// megabyte, so that a reader that reads a hole stops soon.
class SparseDevice : public QIODevice {
public:
  SparseDevice(const QByteArray& head, qint64 size, const QByteArray& tail) : FHead(head), FTail(tail), FSize(size)
  {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return FSize; }
  qint64 Delivered = 0;

protected:
  qint64 readData(char* data, qint64 maxSize) override
  {
    constexpr qint64 kMostRead = 1 << 20;
    const qint64 n = std::min(maxSize, FSize - pos());
    if (Delivered + n > kMostRead)
      return -1;
    const qint64 tailStart = FSize - FTail.size();
    for (qint64 i = 0; i < n; ++i) {
      const qint64 at = pos() + i;
      data[i] = at < FHead.size() ? FHead[at] : at >= tailStart ? FTail[at - tailStart] : '\0';
    }
    Delivered += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FHead, FTail;
  qint64 FSize;
};

// A run-length coded TGA of width x height opaque grey pixels, a format
// whose size Qt cannot tell without decoding.
QByteArray RunLengthTga(int width, int height)
{
  constexpr qint64 kLongestRun = 128;
  QByteArray tga(18, '\0');
  tga[2] = 10;  // true colour, run-length coded
  tga[12] = char(width & 0xFF);
  tga[13] = char(width >> 8);
  tga[14] = char(height & 0xFF);
  tga[15] = char(height >> 8);
  tga[16] = 32;        // bits a pixel
  tga[17] = 0x20 | 8;  // rows top down, 8 bits of alpha
  for (qint64 left = qint64(width) * height; left > 0; left -= kLongestRun)
    tga += char(0x80 | (std::min(left, kLongestRun) - 1)) + QByteArray(4, '\x80');
  return tga;
}

class StyleFileTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Fill(Source.Picture, 64, 64, [](int x, int y) { return uint32_t(x * 4) << 24 | uint32_t(y * 4) << 16 | 0x80FF; });
    Source.ShowWhole();
  }

  TStyleList Read(const QByteArray& bytes)
  {
    ReadBuffer in(bytes);
    TStyleList list;
    ReadStyleFile(list, in.Buffer, Source);
    return list;
  }

  static QByteArray Write(const TpvStyleItem& item)
  {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteStyleFile(out, item));
    return out.data();
  }

  static QStringList ChildNames(const TpvStyleItem& item)
  {
    QStringList names;
    for (const auto& child : item.Children())
      names << child->ResourceName;
    return names;
  }

  TestSource Source;
};

// A file whose record 7 holds one layer and a shape, surrounded by records
// full of other layers and shapes.
QByteArray FileWithDecoys(uint32_t n = 0)
{
  TpvBitmap decoy;
  FillSolid(decoy, 8, 8, 0x00FF00FF);
  const QByteArray decoyPng = Png(decoy);
  TpvBitmap layer;
  FillSolid(layer, 16, 16, 0x123456FF);

  FileBytes f;
  f.Header(n);
  for (int record = 1; record <= 8; ++record) {
    f.U32(0);
    if (record == 7) {
      f.Layer(0).Layer(1, "any name at all", Png(layer)).Layer(0).Layer(0).Layer(0);
      f.Shape(2, 0.25f);
    } else {
      for (int i = 0; i < 5; ++i)
        f.Layer(0xFFFFFFFF, "decoy", decoyPng);
      f.Shape(1, 100.0f * record);
    }
  }
  return f.Data;
}

}  // namespace

TEST_F(StyleFileTest, StreamStringRoundTrip)
{
  for (const QByteArray& s : {QByteArray(), QByteArray("QF_STYLE_FILE_4"), QByteArray(300, 'x')}) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(WriteStr(buffer, s));
    EXPECT_EQ(buffer.size(), 4 + s.size());
    buffer.seek(0);
    bool complete = false;
    EXPECT_EQ(ReadStr(buffer, &complete), s);
    EXPECT_TRUE(complete);
  }
}

TEST_F(StyleFileTest, StreamStringCountPastTheEndReadsNothing)
{
  for (uint32_t count : {5u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    ReadBuffer in(FileBytes().U32(count).Raw("abcd").Data);
    bool complete = true;
    EXPECT_TRUE(ReadStr(in.Buffer, &complete).isEmpty());
    EXPECT_FALSE(complete) << count;
    EXPECT_EQ(in.Buffer.pos(), 4);
  }
}

TEST_F(StyleFileTest, RoundTripKeepsShapeLayersAndChildOrder)
{
  TpvStyleItem item;
  item.Kind = 1;
  const float quad[8] = {0.1f, 0.2f, 0.9f, 0.05f, 0.95f, 0.9f, 0.0f, 1.0f};
  std::copy_n(quad, 8, item.Quad);
  item.TranslateX = -0.125f;
  item.TranslateY = 0.75f;
  item.Angle = 33.5f;
  // Added out of file order, with other children around: the file has its own order.
  const char* names[] = {"top", "style", "mask", "texture"};
  uint32_t colour = 0x102030FF;
  for (const char* name : names) {
    item.AddImage("result", true);
    FillSolid(item.AddImage(name, false).Bitmap, 256, 256, colour);
    colour += 0x10101000;
  }
  item.AddImage("shadow", false);

  const TStyleList list = Read(Write(item));
  ASSERT_EQ(list.size(), 1u);
  const TpvStyleItem& read = *list[0];
  EXPECT_EQ(read.Kind, 1);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(read.Quad[i], quad[i]);
  EXPECT_EQ(read.TranslateX, -0.125f);
  EXPECT_EQ(read.TranslateY, 0.75f);
  EXPECT_EQ(read.Angle, 33.5f);
  EXPECT_EQ(read.Width, 60);
  EXPECT_TRUE(read.TagText.isEmpty());
  EXPECT_EQ(ChildNames(read), QStringList({"texture_style", "texture", "mask_style", "mask", "style_style", "style",
                                           "top_style", "top", "result"}));
  for (const char* name : names) {
    const TpvImage* full = read.FindImage(QString::fromLatin1(name));
    ASSERT_TRUE(full);
    EXPECT_TRUE(SamePixels(full->Bitmap, item.FindImage(QString::fromLatin1(name))->Bitmap)) << name;
    EXPECT_FALSE(full->Visible);
    const TpvImage* small = read.FindImage(QString::fromLatin1(name) + "_style");
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->Visible);
    EXPECT_EQ(small->Bitmap.Width(), 48);
    EXPECT_EQ(PixelAt(small->Bitmap, 20, 20), PixelAt(full->Bitmap, 0, 0)) << name;
  }
  const TpvImage* result = read.FindImage(u"RESULT");
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->Visible);
  EXPECT_FALSE(result->HitTest);
  EXPECT_EQ(result->Bitmap.Width(), 48);
  EXPECT_EQ(result->Bitmap.Height(), 48);
}

TEST_F(StyleFileTest, FileWithoutLayersIs615BytesWithRecordsAtFixedOffsets)
{
  TpvStyleItem item;
  item.Kind = 2;
  item.Angle = 45;
  const QByteArray bytes = Write(item);
  ASSERT_EQ(bytes.size(), 615);
  EXPECT_EQ(bytes.left(19), QByteArray("\x0f\0\0\0QF_STYLE_FILE_4", 19));
  for (int offset : {39, 111, 183, 255, 327, 399, 471, 543}) {
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + offset + 24), 2u) << offset;  // Kind
    EXPECT_EQ(bytes.mid(offset + 68, 4), FileBytes().F32(45).Data) << offset;               // Angle
  }
  const TStyleList list = Read(bytes);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(ChildNames(*list[0]), QStringList({"result"}));
}

TEST_F(StyleFileTest, KeepsTheLowByteOfKind)
{
  const struct {
    uint32_t stored;
    uint8_t kind;
  } cases[] = {{258, 2}, {3, 3}, {0, 0}, {0xFFFFFF01u, 1}};
  for (const auto& c : cases) {
    FileBytes f;
    f.Header();
    for (int record = 1; record <= 8; ++record)
      f.EmptyRecord(record == 7 ? c.stored : 1);
    const TStyleList list = Read(f.Data);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Kind, c.kind) << c.stored;
  }
}

TEST_F(StyleFileTest, KeepsRecordSevenOnlyAndSkipsTheTable)
{
  for (uint32_t n : {0u, 2u}) {
    const TStyleList list = Read(FileWithDecoys(n));
    ASSERT_EQ(list.size(), 1u) << n;
    const TpvStyleItem& item = *list[0];
    EXPECT_EQ(item.Kind, 2);
    EXPECT_EQ(item.Quad[0], 0.25f);
    EXPECT_EQ(item.Angle, 10.25f);
    // Flag 1 counts as present; the layer's name is ignored.
    EXPECT_EQ(ChildNames(item), QStringList({"mask_style", "mask", "result"}));
    EXPECT_EQ(PixelAt(item.FindImage(u"mask")->Bitmap, 3, 3), 0x123456FFu);
  }
}

TEST_F(StyleFileTest, LayerCopyFillsFortyEightSquare)
{
  TpvBitmap wide;
  Fill(wide, 256, 128, [](int x, int) { return x < 128 ? 0xFF0000FFu : 0x0000FFFFu; });
  const TStyleList list = Read(FileAround([&wide](FileBytes& f) {
    f.U32(0).Layer(0xFFFFFFFF, {}, Png(wide)).Layer(0).Layer(0).Layer(0).Layer(0).Shape(0, 0);
  }));
  ASSERT_EQ(list.size(), 1u);
  const TpvBitmap& full = list[0]->FindImage(u"texture")->Bitmap;
  EXPECT_EQ(full.Width(), 256);
  EXPECT_EQ(full.Height(), 128);
  const TpvBitmap& small = list[0]->FindImage(u"texture_style")->Bitmap;
  ASSERT_EQ(small.Width(), 48);
  ASSERT_EQ(small.Height(), 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      ASSERT_EQ(PixelAt(small, x, y) & 0xFF, 0xFFu) << x << "," << y;
  EXPECT_EQ(PixelAt(small, 10, 47), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(small, 37, 0), 0x0000FFFFu);
}

TEST_F(StyleFileTest, UndecodableLayerIsOnePixelTransparent)
{
  // Bytes that no codec reads, and pictures past the layer size limit, also
  // in a format whose size Qt cannot tell.
  TpvBitmap huge;
  huge.SetSize(4097, 1);
  for (const QByteArray& picture :
       {QByteArray("not a picture"), Png(huge), RunLengthTga(4097, 1), RunLengthTga(1, 4097)}) {
    const TStyleList list = Read(FileAround([&picture](FileBytes& f) {
      f.U32(0).Layer(0).Layer(0).Layer(0xFFFFFFFF, {}, picture).Layer(0).Layer(0).Shape(0, 0);
    }));
    ASSERT_EQ(list.size(), 1u);
    const TpvBitmap& full = list[0]->FindImage(u"style")->Bitmap;
    EXPECT_EQ(full.Width(), 1);
    EXPECT_EQ(full.Height(), 1);
    EXPECT_EQ(PixelAt(full, 0, 0), 0u);
    TpvBitmap transparent;
    transparent.SetSize(48, 48);
    EXPECT_TRUE(SamePixels(list[0]->FindImage(u"style_style")->Bitmap, transparent));
  }
}

TEST_F(StyleFileTest, OtherMagicAppendsNothing)
{
  TpvStyleItem item;
  const QByteArray good = Write(item);
  for (const QByteArray& magic : {QByteArray("QF_STYLE_FILE_3"), QByteArray("qf_style_file_4"),
                                  QByteArray("QF_STYLE_FILE_4 "), QByteArray("QF_STYLE_FILE_"), QByteArray()}) {
    FileBytes f;
    f.Str(magic).Raw(good.mid(19));
    EXPECT_TRUE(Read(f.Data).empty()) << magic.constData();
  }
}

// A file that ends early, at any byte, or whose counts run past its end, adds
// no style; the reader stops without reading or allocating beyond the end.
TEST_F(StyleFileTest, CutShortFileAddsNoStyle)
{
  const QByteArray whole = FileWithDecoys();
  ASSERT_EQ(Read(whole).size(), 1u);
  for (qsizetype length = 0; length < whole.size(); ++length)
    ASSERT_TRUE(Read(whole.left(length)).empty()) << length;
}

TEST_F(StyleFileTest, CountsPastTheEndAddNoStyle)
{
  const auto record7With = [](const std::function<void(FileBytes&)>& layer) {
    FileBytes f;
    f.Header();
    for (int record = 1; record <= 6; ++record)
      f.EmptyRecord();
    f.U32(0);
    layer(f);
    return f.Data;
  };
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
    {"magic count huge", FileBytes().U32(0x7FFFFFFF).Raw("QF_STYLE_FILE_4").Data},
    {"magic count negative", FileBytes().U32(0xFFFFFFF1).Raw("QF_STYLE_FILE_4").Data},
    {"table count huge", FileBytes().Header().Data.chopped(4) + FileBytes().U32(0xFFFFFFFF).EmptyRecord().Data},
    {"table count one too many",
     FileBytes().Header().Data.chopped(4) + FileBytes().U32(49).Raw(QByteArray(48 * 12, 0)).Data},
    {"name count huge", record7With([](FileBytes& f) { f.U32(1).U32(0xFFFFFFF0).U32(0); })},
    {"picture size huge", record7With([](FileBytes& f) { f.U32(1).U32(0).U32(0xFFFFFFFF).Raw("\x89PNG"); })},
    {"picture size one too many", record7With([](FileBytes& f) { f.U32(1).U32(0).U32(200).Raw(QByteArray(199, 0)); })},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Read(c.bytes).empty()) << c.what;
    SequentialBuffer sequential(c.bytes);
    TStyleList list;
    ReadStyleFile(list, sequential, Source);
    EXPECT_TRUE(list.empty()) << c.what << " (sequential)";
  }
}

// A layer stored longer than any picture of at most 4,096 pixels a side
// takes (400 MiB) is passed over without being read: a file of a few bytes
// on disk that declares such a layer is read at once, with the layer as one
// that does not decode.
TEST_F(StyleFileTest, LayerLongerThanAnyPictureIsNotRead)
{
  for (uint32_t declared : {0xFFFFFFFFu, (1u << 30) + 1, 900'000'000u, (400u << 20) + 1}) {
    FileBytes head;
    head.Header();
    for (int record = 1; record <= 6; ++record)
      head.EmptyRecord();
    head.U32(0).Layer(0).U32(0xFFFFFFFF).Str({}).U32(declared);
    FileBytes tail;
    tail.Layer(0).Layer(0).Layer(0).Shape(2, 0.5f).EmptyRecord();
    SparseDevice in(head.Data, head.Data.size() + qint64(declared) + tail.Data.size(), tail.Data);
    TStyleList list;
    ReadStyleFile(list, in, Source);
    ASSERT_EQ(list.size(), 1u) << declared;
    EXPECT_LT(in.Delivered, 65536) << declared;
    EXPECT_EQ(list[0]->Kind, 2);
    EXPECT_EQ(list[0]->Angle, 10.5f);
    const TpvBitmap& mask = list[0]->FindImage(u"mask")->Bitmap;
    EXPECT_EQ(mask.Width(), 1);
    EXPECT_EQ(PixelAt(mask, 0, 0), 0u);
  }
}

// A device that fails in the middle of a file is not a short file: the
// failure is raised as the file that cannot be opened, naming it.
TEST_F(StyleFileTest, ReadErrorIsReportedAsAnUnopenableFile)
{
  TpvBitmap layer;
  FillSolid(layer, 16, 16, 0x123456FF);
  const QByteArray whole = FileAround([&layer](FileBytes& f) {
    f.U32(0).Layer(0xFFFFFFFF, {}, Png(layer)).Layer(0).Layer(0).Layer(0).Layer(0).Shape(1, 0);
  });
  QTemporaryDir folder;
  const QString path = folder.filePath("failing.qfsp");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(whole);
  file.close();

  const qint64 layerStart = 19 + 20 + 6 * 72 + 4 + 4 + 4 + 4;
  const struct {
    const char* where;
    qint64 failAt;
  } cases[] = {{"magic", 6},
               {"reserved fields", 25},
               {"record 2", 150},
               {"layer picture", layerStart + 10},
               {"record 8", whole.size() - 5}};
  for (const auto& c : cases) {
    FailingFile failing(path, c.failAt);
    ASSERT_TRUE(failing.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    TStyleList list;
    try {
      ReadStyleFile(list, failing, Source);
      ADD_FAILURE() << c.where << ": no open error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(QString::fromStdString(e.what()), QString("Unable to open file \"%1\"").arg(path)) << c.where;
    }
    EXPECT_TRUE(list.empty()) << c.where;
  }
  FailingFile intact(path, whole.size() + 1);
  ASSERT_TRUE(intact.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  TStyleList list;
  ReadStyleFile(list, intact, Source);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(StyleFileTest, SequentialStreamReadsWholeFile)
{
  SequentialBuffer sequential(FileWithDecoys(2));
  TStyleList list;
  ReadStyleFile(list, sequential, Source);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->Kind, 2);
}

TEST_F(StyleFileTest, ReadsFromTheStreamPositionAndStopsAfterRecordEight)
{
  TpvStyleItem item;
  item.Angle = 7;
  const QByteArray one = Write(item);
  QByteArray two = "junk" + one + one + "trailing";
  QBuffer in(&two);
  in.open(QIODevice::ReadOnly);
  in.seek(4);
  TStyleList list;
  ReadStyleFile(list, in, Source);
  EXPECT_EQ(in.pos(), 4 + one.size());
  ReadStyleFile(list, in, Source);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->Angle, 7);
}

TEST_F(StyleFileTest, WriteReportsAStreamThatCannotTakeTheBytes)
{
  TpvStyleItem item;
  QBuffer readOnly;
  readOnly.open(QIODevice::ReadOnly);
  EXPECT_FALSE(WriteStyleFile(readOnly, item));
}

// Every byte of a written file, built here field by field: the layer blocks
// of record 7 (flag -1, empty name, PNG size and bytes) for the layers the
// child search finds, absent blocks for the others and for every layer of
// the empty records, and the shape in all eight records.
TEST_F(StyleFileTest, WriterLayerBlocksHoldTheStatedBytes)
{
  TpvStyleItem item;
  item.Kind = 0xC1;  // zero-extended: C1 00 00 00
  const float quad[8] = {0.125f, -0.5f, 1.5f, 0.25f, 0.875f, 0.75f, 0.0625f, 1.0f};
  std::copy_n(quad, 8, item.Quad);
  item.TranslateX = -0.375f;
  item.TranslateY = 0.5f;
  item.Angle = -12.25f;
  // The first child of each name counts, names compared without regard to
  // case; a 48-pixel copy alone is no layer, and "shadow" is never written.
  FillSolid(item.AddImage("texture_style", false).Bitmap, 48, 48, 0x0000FFFF);
  FillSolid(item.AddImage("TOP", false).Bitmap, 6, 5, 0xC08040FF);
  FillSolid(item.AddImage("Texture", false).Bitmap, 7, 3, 0x10E070FF);
  FillSolid(item.AddImage("style_style", false).Bitmap, 48, 48, 0xFF0000FF);
  FillSolid(item.AddImage("top", false).Bitmap, 9, 9, 0x000000FF);
  FillSolid(item.AddImage("shadow", false).Bitmap, 4, 4, 0x808080FF);
  const TpvBitmap& texture = item.Children()[2]->Bitmap;
  const TpvBitmap& top = item.Children()[1]->Bitmap;
  const QByteArray texturePng = Png(texture), topPng = Png(top);

  const auto shape = [&item](FileBytes& f) {
    f.U32(0xC1);
    for (float v : item.Quad)
      f.F32(v);
    f.F32(item.TranslateX).F32(item.TranslateY).F32(item.Angle);
  };
  const auto present = [](FileBytes& f, const QByteArray& png) {
    f.U32(0xFFFFFFFF).U32(0).U32(uint32_t(png.size())).Raw(png);
  };
  FileBytes expected;
  expected.Str("QF_STYLE_FILE_4").U32(0).F32(0).F32(0).F32(0).U32(0);
  for (int record = 1; record <= 8; ++record) {
    expected.U32(0);
    if (record == 7) {
      present(expected, texturePng);
      expected.U32(0).U32(0);  // mask, style
      present(expected, topPng);
      expected.U32(0);  // shadow
    } else {
      for (int layer = 0; layer < 5; ++layer)
        expected.U32(0);
    }
    shape(expected);
  }

  const QByteArray written = Write(item);
  EXPECT_EQ(written.size(), 615 + 8 + texturePng.size() + 8 + topPng.size());
  EXPECT_EQ(written.toHex(), expected.Data.toHex());

  // The PNG bytes are the layers' own pictures, as an outside reader sees them.
  for (const auto& [png, layer] : {std::pair{texturePng, &texture}, std::pair{topPng, &top}}) {
    const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(decoded.size(), QSize(layer->Width(), layer->Height()));
    for (int y = 0; y < decoded.height(); ++y)
      for (int x = 0; x < decoded.width(); ++x) {
        const QRgb c = decoded.pixel(x, y);
        ASSERT_EQ(uint32_t(qRed(c)) << 24 | uint32_t(qGreen(c)) << 16 | uint32_t(qBlue(c)) << 8 | uint32_t(qAlpha(c)),
                  PixelAt(*layer, x, y));
      }
  }
}
