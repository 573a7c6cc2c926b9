// The icon writers make the 256-pixel element on a second thread while the
// caller's thread makes the others, so one bitmap passed for every size is
// drawn reduced by both threads at once.
#include <gtest/gtest.h>

#include "icnsfile.h"
#include "icofile.h"
#include "testsupport.h"
#include "tpvbitmap.h"

#include <QTemporaryDir>

#include <array>
#include <functional>

namespace {

// The bitmaps for 16, 32, 48, 64, 128 and 256 pixels.
using SixBitmaps = std::array<const TpvBitmap*, 6>;

struct Writer {
  const char* Name;
  std::function<void(const SixBitmaps&, const QString&)> Write;
};

const Writer kWriters[] = {
  {"icns", [](const SixBitmaps& b, const QString& path) { WriteIcnsFile(*b[0], *b[1], *b[2], *b[4], *b[5], path); }},
  {"ico",
   [](const SixBitmaps& b, const QString& path) { WriteIcoFile(*b[0], *b[1], *b[2], *b[3], *b[4], *b[5], path); }},
};

// Races show only now and then: each writer is run this often.
constexpr int kRuns = 6;

}  // namespace

TEST(IconWriterThreads, OneLargeBitmapForEverySizeWritesTheFileOfSeparateBitmaps)
{
  QTemporaryDir dir;
  const auto picture = RandomBitmap(2048, 2048, 12);
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.Name);
    std::array<TpvBitmap, 6> copies;
    SixBitmaps separate;
    for (size_t i = 0; i < copies.size(); ++i) {
      copies[i].Assign(*picture);
      separate[i] = &copies[i];
    }
    const QString expectedPath = dir.filePath(QString("separate.") + writer.Name);
    writer.Write(separate, expectedPath);
    const QByteArray expected = ReadWholeFile(expectedPath);
    ASSERT_FALSE(expected.isEmpty());

    for (int run = 0; run < kRuns; ++run) {
      TpvBitmap shared;
      shared.Assign(*picture);  // new pixels: no halved copies yet
      const QString path = dir.filePath(QString("shared.") + writer.Name);
      writer.Write({&shared, &shared, &shared, &shared, &shared, &shared}, path);
      EXPECT_EQ(ReadWholeFile(path), expected) << "run " << run;
    }
  }
}
