// libFuzzer target: any bytes handed to TpvBitmap::LoadFromStream. Built only
// with -DFOLDWRIGHT_FUZZ=ON (clang); starting inputs of one format steer it to that
// format's reader.
//
// OpenJPEG is not instrumented, so mutations that leave the JPEG 2000 reader
// earn no coverage and the run drifts to other readers. With
// FOLDWRIGHT_FUZZ_SIGNATURE=jp2 (or j2k) every input starts with that
// signature and the whole run stays on it.
#include "allocationlimit.h"
#include "tpvbitmap.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Small enough that a hostile size field is refused quickly rather than
// decoded into hundreds of megabytes under the sanitizers.
constexpr int kFuzzAllocationMegabytes = 16;

QByteArray forcedSignature()
{
  const char* name = std::getenv("FOLDWRIGHT_FUZZ_SIGNATURE");
  if (!name)
    return {};
  if (std::strcmp(name, "jp2") == 0)
    return QByteArray::fromHex("0000000C6A5020200D0A870A");
  if (std::strcmp(name, "j2k") == 0)
    return QByteArray::fromHex("FF4FFF51");
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const QByteArray signature = [] {
    allocationlimit::SetMegabytes(kFuzzAllocationMegabytes);
    return forcedSignature();
  }();
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  bytes.replace(0, std::min(signature.size(), bytes.size()), signature);
  TpvBitmap bitmap;
  bitmap.LoadFromStream(bytes);
  return 0;
}
