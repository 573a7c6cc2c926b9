// open_picture [--whole] [file]: opens one picture as the program does and
// exits, for measuring the peak memory of opening (/usr/bin/time -v). Without
// a file it opens nothing: the baseline of the process itself. With --whole,
// a JPEG 2000 picture of one tile is decoded whole however large: the
// reference for its bands.
#include "imageformats/jp2/jp2reader.h"
#include "tpvbitmap.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  int first = 1;
  if (argc > first && std::strcmp(argv[first], "--whole") == 0) {
    SetJpeg2000Banding(Jpeg2000Banding::Never);
    ++first;
  }
  if (argc <= first)
    return 0;
  TpvBitmap bitmap;
  if (!bitmap.LoadFromFile(QString::fromLocal8Bit(argv[first]))) {
    std::fprintf(stderr, "open_picture: cannot open %s\n", argv[first]);
    return 1;
  }
  std::printf("%d x %d\n", bitmap.Width(), bitmap.Height());
  return 0;
}
