#pragma once

#include <QImage>

// Pixel memory for pictures. A buffer of kHugePageBytes or more starts on a
// kHugePageBytes boundary, spans whole huge pages and is advised for
// transparent huge pages, so that the kernel fills it a 2 MB page at a time
// where it offers them (nothing changes where it does not). Smaller buffers
// are Qt's own. Rows are laid out as QImage lays them out itself.

inline constexpr qsizetype kHugePageBytes = qsizetype(2) << 20;

// A width x height image of the given format, pixels uninitialised; a null
// image when a side is not positive or memory runs out. No cap is applied:
// callers check sizes against the allocation cap first.
QImage NewPixelImage(int width, int height, QImage::Format format);

// A deep copy of image (pixels and metadata, as QImage::copy makes it) in a
// buffer from NewPixelImage; a null image when image is null or memory runs out.
QImage CopyPixelImage(const QImage& image);
