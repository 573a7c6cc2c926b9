#include "deviceread.h"

#include <QIODevice>

namespace {

constexpr int kSequentialWaitMs = 30000;  // for more bytes of a pipe or socket

}  // namespace

qint64 ReadSome(QIODevice& device, char* buffer, qint64 size)
{
  for (;;) {
    const qint64 got = device.read(buffer, size);
    if (got != 0)
      return got < 0 ? 0 : got;
    if (!device.isSequential() || !device.waitForReadyRead(kSequentialWaitMs))
      return 0;
  }
}
