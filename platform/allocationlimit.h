#pragma once

#include <QImage>

#include <cstdint>

// One cap on what any picture reader may allocate for one picture, ours and
// Qt's alike (QImageReader::setAllocationLimit). A reader refuses a picture
// whose buffers would pass it, before allocating them.
namespace allocationlimit {

// Generous for a 100-megapixel photo: 400 MB as 8-bit RGBA, 800 MB at 16 bits.
inline constexpr int kDefaultMegabytes = 1024;

int Megabytes();
// Sets the cap for every reader; also Qt's. For tests and fuzzing.
void SetMegabytes(int megabytes);
// Makes Qt's readers follow the cap; cheap to call before every read.
void ApplyToQt();

// Whether count items of itemBytes each stay within the cap (overflow-safe;
// negative counts never fit).
bool Fits(int64_t count, int64_t itemBytes);
// Whether a width x height picture may be decoded: both sides positive, at
// most maxEdge when maxEdge > 0, and its 32-bit pixels within the cap. Readers
// ask it of the size in the header, before allocating anything.
bool PictureFits(int64_t width, int64_t height, int maxEdge);
// A width x height image of the given format, or a null image when the size
// is not positive or passes the cap.
QImage NewImage(int64_t width, int64_t height, QImage::Format format);

}  // namespace allocationlimit
