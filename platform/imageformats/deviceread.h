#pragma once

#include <QtGlobal>

class QIODevice;

// Reading a picture from a device as it arrives, for the readers that decode
// while they read.

// Up to size bytes from the device into buffer, waiting for more from a pipe
// or socket. 0 at the end of the content or on a read error.
qint64 ReadSome(QIODevice& device, char* buffer, qint64 size);
