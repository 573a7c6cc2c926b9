// Foldwright: turns a picture into an icon.
#include "application.h"
#include "mainwindow.h"

int main(int argc, char* argv[])
{
  TApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Foldwright"));
  TfrmMain window;
  window.show();
  return application.exec();
}
