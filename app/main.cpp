// Foldwright: turns a picture into an icon.
#include <cstdio>

#include "application.h"
#include "commandline.h"
#include "mainwindow.h"

int main(int argc, char* argv[])
{
  QCoreApplication::setApplicationName(QStringLiteral("Foldwright"));
  QCoreApplication::setApplicationVersion(QStringLiteral(FOLDWRIGHT_VERSION));
  // Wayland desktops match the window to its launcher and icon by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral(FOLDWRIGHT_APP_ID));
  TCommandLine commandLine;
  {
    // --help and --version need no display: answered before the application
    // object asks the window system for one.
    const QCoreApplication plain(argc, argv);
    commandLine.AnswerHelpOrVersion(QCoreApplication::arguments());
  }
  TApplication application(argc, argv);
  const QString picture = commandLine.Picture(application);
  TfrmMain window;
  if (!picture.isEmpty()) {
    const QString refused = OpenStartPicture(window, picture);
    if (!refused.isEmpty())
      std::fputs(qPrintable(refused + u'\n'), stderr);
  }
  window.show();
  return application.exec();
}
