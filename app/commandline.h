#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class QCoreApplication;
class TfrmMain;

// The program's command line: foldwright [options] [PICTURE]. Parsed twice:
// first as given, before the window system is asked for, to answer --help
// and --version; then once the application object has taken out the window
// system's own options (-platform, -display, ...), for the picture and for
// any fault in the command line.
class TCommandLine {
public:
  TCommandLine();
  // Prints the help or the version on standard output and ends the process
  // with 0 when arguments ask for either; otherwise returns. Needs an
  // application object, but no window system.
  void AnswerHelpOrVersion(const QStringList& arguments);
  // The picture named by the application's arguments, or empty. A fault in
  // the command line (an unknown option, more than one picture) ends the
  // process with 1, naming the fault on standard error.
  QString Picture(const QCoreApplication& application);

private:
  QCommandLineParser FParser;
  QCommandLineOption FHelp;
  QCommandLineOption FVersion;
};

// Opens path (relative to the current folder) in window as a drop of that
// one file onto the picture view opens it, through the same acceptance test.
// Returns empty when the drop would be taken; else leaves the window as it
// was and returns a message that names path and why a drop would refuse it.
QString OpenStartPicture(TfrmMain& window, const QString& path);
