// libFuzzer entry for the style file reader: any bytes must read without a
// crash, a hang or an allocation beyond what the input holds.
#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "composeicon.h"
#include "compositionsource.h"
#include "stylefile.h"

namespace {

class FuzzSource : public TCompositionSource {
public:
  FuzzSource() { Picture.SetSize(64, 48); }
  const TpvBitmap& SourcePicture() const override { return Picture; }
  float SourceDisplayWidth() const override { return 32; }
  TpvRect SelectionBounds() const override { return {-4, 2, 20, 26}; }

  TpvBitmap Picture;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static FuzzSource source;
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  TStyleList list;
  ReadStyleFile(list, stream, source);
  for (const auto& item : list) {
    // Compose the kept style at 256 as well: any shape and layers must compose.
    TpvBitmap icon(256, 256);
    ComposeIcon(source, icon, *item);
  }
  return 0;
}
