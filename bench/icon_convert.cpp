// icon_convert in.png out.icns|out.ico: the whole-process peer of png2icns
// and ImageMagick's convert in compare_icon_writers.sh. The picture is
// stretched to every size of the icon file, as the program saves it.
#include "fileerrors.h"
#include "icnsfile.h"
#include "icofile.h"
#include "tpvbitmap.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_convert in.png out.icns|out.ico\n");
    return 2;
  }
  TpvBitmap picture;
  if (!picture.LoadFromFile(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "icon_convert: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[2]);
  try {
    if (out.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
      WriteIcoFile(picture, picture, picture, picture, picture, picture, out);
    else
      WriteIcnsFile(picture, picture, picture, picture, picture, out);
  } catch (const EFileError& e) {
    std::fprintf(stderr, "icon_convert: %s\n", e.what());
    return 1;
  }
  return 0;
}
