// open_picture [file]: opens one picture as the program does and exits, for
// measuring the peak memory of opening (/usr/bin/time -v). Without a file it
// opens nothing: the baseline of the process itself.
#include "tpvbitmap.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2)
    return 0;
  TpvBitmap bitmap;
  if (!bitmap.LoadFromFile(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "open_picture: cannot open %s\n", argv[1]);
    return 1;
  }
  std::printf("%d x %d\n", bitmap.Width(), bitmap.Height());
  return 0;
}
