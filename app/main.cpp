// Foldwright: turns a picture into an icon.
#include "application.h"
#include "mainwindow.h"
#include "warmup.h"

int main(int argc, char* argv[])
{
  TWarmUp warmUp;
  TApplication application(argc, argv);
  warmUp.ApplicationMade();
  QApplication::setApplicationName(QStringLiteral("Foldwright"));
  TfrmMain window;
  warmUp.Wait();
  window.show();
  return application.exec();
}
