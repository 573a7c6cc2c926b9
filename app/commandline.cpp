/*
 * Wraps one QCommandLineParser that is used in two passes. AnswerHelpOrVersion parses the raw
 * arguments only to answer help or version. Picture processes the application's arguments, ends
 * the process on any fault and returns the one picture named, if any. OpenStartPicture hands that
 * picture to the main window as a drop of a single file.
 */
#include "commandline.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointF>

#include <cstdio>
#include <cstdlib>

#include "dragobject.h"
#include "mainwindow.h"
#include "stylelibrary.h"
#include "tpvbitmap.h"

namespace {

const QString kDescription = QStringLiteral("Turns a picture into an icon.");
const QString kStylesLine = QStringLiteral("Built-in styles and default picture: %1");
const QString kPictureHelp = QStringLiteral("A picture to start with in place of the default one (%1).");
const QString kTooManyPictures = QStringLiteral("%1: one picture at most, not %2");
const QString kRefused = QStringLiteral("%1: %2: %3; the default picture shows instead");
const QString kNoSuchFile = QStringLiteral("no such file");
const QString kNotAPicture = QStringLiteral("not a picture it opens (%1)");

}  // namespace

TCommandLine::TCommandLine() : FHelp(FParser.addHelpOption()), FVersion(FParser.addVersionOption())
{
  // "-reverse", a window system option, is no bundle of -v and others.
  FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  FParser.setApplicationDescription(kDescription);
  FParser.addPositionalArgument(QStringLiteral("picture"), kPictureHelp.arg(TpvBitmap::GetFileTypes()),
                                QStringLiteral("[picture]"));
}

void TCommandLine::AnswerHelpOrVersion(const QStringList& arguments)
{
  // The window system's options are not known here and count as faults;
  // those are named once they are known, by Picture().
  FParser.parse(arguments);
  if (FParser.isSet(FVersion))
    FParser.showVersion();
  if (FParser.isSet(FHelp)) {
    // The styles folder joins the description only when help is asked for, so StylesFolder runs
    // only then.
    FParser.setApplicationDescription(kDescription + u'\n' + kStylesLine.arg(StylesFolder()));
    FParser.showHelp();
  }
}

QString TCommandLine::Picture(const QCoreApplication& application)
{
  // process prints the fault and exits on an unknown option; help and version were already
  // answered by the first pass.
  FParser.process(application);
  const QStringList pictures = FParser.positionalArguments();
  if (pictures.size() > 1) {
    std::fputs(qPrintable(kTooManyPictures.arg(QCoreApplication::applicationName(), pictures.join(u' ')) + u'\n'),
               stderr);
    std::exit(EXIT_FAILURE);
  }
  // value(0) gives an empty string when no picture was named.
  return pictures.value(0);
}

QString OpenStartPicture(TfrmMain& window, const QString& path)
{
  // A drop names each file by its absolute path.
  const TpvDragObject drop{nullptr, {QFileInfo(path).absoluteFilePath()}};
  bool accept = false;
  // The drag-over test alone decides acceptance, and the drop runs only when it accepted, so a
  // refused path leaves the window untouched.
  window.scrollSourceDragOver(&window, drop, QPointF(), accept);
  if (accept) {
    window.scrollSourceDragDrop(&window, drop, QPointF());
    return {};
  }
  // Existence is checked on the absolute path. A file that exists but was refused is reported as a
  // type it cannot open, with the accepted types listed.
  const QString why = QFileInfo::exists(drop.Files.first()) ? kNotAPicture.arg(TpvBitmap::GetFileTypes()) : kNoSuchFile;
  return kRefused.arg(QCoreApplication::applicationName(), path, why);
}
