// empty_window: the empty main window of emptywindow.h in a process of its
// own, for timing the program's start-up against the least a Qt window costs
// on the same display (measure_startup.sh).
#include <QApplication>

#include "emptywindow.h"

int main(int argc, char** argv)
{
  QApplication application(argc, argv);
  QMainWindow window;
  ShowEmptyWindow(window);
  return application.exec();
}
