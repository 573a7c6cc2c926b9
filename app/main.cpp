#include <QApplication>

#include "tpvbitmap.h"

int main(int argc, char* argv[])
{
  QApplication app(argc, argv);
  QApplication::setApplicationName("Foldwright");
  TpvBitmap probe;
  return probe.Width() == 1 ? 0 : 1;
}
