// libFuzzer target: any bytes handed to TpvBitmap::LoadFromStream. Built only
// with -DFOLDWRIGHT_FUZZ=ON (clang); seeds of one format steer it to that
// format's reader.
#include "imageformats/allocationlimit.h"
#include "tpvbitmap.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Small enough that a hostile size field is refused quickly rather than
// decoded into hundreds of megabytes under the sanitizers.
constexpr int kFuzzAllocationMegabytes = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool limited = [] {
    allocationlimit::SetMegabytes(kFuzzAllocationMegabytes);
    return true;
  }();
  (void)limited;
  TpvBitmap bitmap;
  bitmap.LoadFromStream(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
