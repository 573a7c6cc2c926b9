#pragma once

#include <QImage>

class QIODevice;

// Writes a picture as a single-frame GIF through giflib. Pixels less than
// half opaque become the transparent index; the others keep their exact
// colours when there are few enough, or get a median-cut palette otherwise.
bool WriteGif(const QImage& image, QIODevice& out);
