// The command line: a picture named on it opens as a drop of it onto the
// picture view would, or is named on standard error with the reason; the
// real program answers --help and --version without a display, and ends on
// a command line it cannot take.
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include "commandline.h"
#include "mainwindowtest.h"
#include "wholefile.h"

// Needed so that QProcessEnvironment can be a column of the QTest data tables below.
Q_DECLARE_METATYPE(QProcessEnvironment)

namespace {

// The real program run as a child process by programAnswers and programNamesRefusedPicture.
const QString kProgram = QStringLiteral(FOLDWRIGHT_EXECUTABLE);
constexpr int kProgramMilliseconds = 60000;  // a run that takes longer has hung

// The environment of a session without any display, or of a headless one.
QProcessEnvironment environment(bool display)
{
  // All three variables are removed, so with display false the child finds no display at all; with
  // display true it gets the offscreen platform, which needs none.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  if (display)
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

// The real program, started in env with arguments.
void start(QProcess& process, const QStringList& arguments, const QProcessEnvironment& env)
{
  // Set before start, because the child takes its environment when it starts.
  process.setProcessEnvironment(env);
  process.start(kProgram, arguments);
}

}  // namespace

// Holds in-process window tests and tests that run the real program as a separate process.
class TestCommandLine : public MainWindowTest {
  Q_OBJECT

private slots:
  void startPicture_data()
  {
    QTest::addColumn<QString>("made");      // the file made in the scratch folder, if any
    QTest::addColumn<QString>("argument");  // as named, from the scratch folder
    QTest::addColumn<QString>("refusal");   // the reason given, or empty when it opens
    // In startPicture, <scratch> is replaced by the scratch folder's path, so this row names the
    // picture by an absolute path.
    QTest::newRow("png by absolute path") << "picture.png"
                                          << "<scratch>/picture.png"
                                          << "";
    QTest::newRow("JPEG, relative, upper-case extension") << "sub/Photo.JPG"
                                                          << "sub/Photo.JPG"
                                                          << "";
    QTest::newRow("relative with ..") << "picture.bmp"
                                      << "sub/../picture.bmp"
                                      << "";
    QTest::newRow("missing") << ""
                             << "absent.png"
                             << "no such file";
    // The dangling link is made in every row and points at nowhere.png, which is never created.
    QTest::newRow("link to nothing") << ""
                                     << "dangling.png"
                                     << "no such file";
    // The reason is a prefix, because messages are matched with startsWith, so the list of
    // extensions after "(*.jpg;" need not be spelled out in full.
    QTest::newRow("text file") << "notes.txt"
                               << "notes.txt"
                               << "not a picture it opens (*.jpg;";
    QTest::newRow("no extension") << "picture"
                                  << "picture"
                                  << "not a picture it opens (*.jpg;";
  }
  void startPicture()
  {
    QFETCH(QString, made);
    QFETCH(QString, argument);
    QFETCH(QString, refusal);
    // Each row gets a fresh scratch folder, which is removed when the row ends.
    QTemporaryDir scratch;
    QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("sub")));
    const QSize size(320, 200);
    // The rows with an empty "made" (missing, link to nothing) have no file behind their name.
    if (!made.isEmpty())
      QVERIFY(SamplePicture(size.width(), size.height()).save(scratch.filePath(made), "PNG"));
    QVERIFY(
      QFile::link(scratch.filePath(QStringLiteral("nowhere.png")), scratch.filePath(QStringLiteral("dangling.png"))));
    // Restores the previous working folder on every way out, including a failed QVERIFY, which
    // returns early.
    const auto goBack = qScopeGuard([previous = QDir::currentPath()] { QDir::setCurrent(previous); });
    // Relative arguments such as sub/Photo.JPG resolve against the scratch folder.
    QVERIFY(QDir::setCurrent(scratch.path()));
    argument.replace(QStringLiteral("<scratch>"), scratch.path());

    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    // Returns the message given for the argument; an empty message means the picture opened.
    const QString message = OpenStartPicture(*w, argument);
    const TpvBitmap& shown = Control<TImageView>(*w, "imageSource")->Bitmap;
    if (refusal.isEmpty()) {
      QCOMPARE(message, QString());
      QCOMPARE(w->SourceFile(), QFileInfo(argument).absoluteFilePath());
      QCOMPARE(shown.Image().size(), size);
      // The top-left pixel of the sample picture is pure green, which shows that this file's
      // pixels were loaded.
      QCOMPARE(shown.Image().pixel(0, 0), qRgb(0, 255, 0));
    } else {
      // The message starts with the application name, then the argument as it was typed, then the
      // reason. For example: "<app>: absent.png: no such file".
      QVERIFY2(
        message.startsWith(QStringLiteral("%1: %2: %3").arg(QCoreApplication::applicationName(), argument, refusal)),
        qPrintable(message));
      // On refusal the default picture stays. Its width of 1200 tells it apart from the 320x200
      // sample.
      QCOMPARE(w->SourceFile(), QDir(FStylesDefault).filePath(QStringLiteral("default.jpg")));
      QCOMPARE(shown.Width(), 1200);
    }
  }

  void startPictureWithoutDefaultPicture()
  {
    // FStyles has no default.jpg, so the editing area starts disabled and the start picture must
    // enable it.
    auto w = OpenWindow(FStyles);
    QVERIFY(w);
    QVERIFY(!Control<QWidget>(*w, "layoutControls")->isEnabled());
    const QString picture = SavePicture(FDir, QStringLiteral("start.png"), 400, 300);
    QCOMPARE(OpenStartPicture(*w, picture), QString());
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 400);
    QVERIFY(Control<QWidget>(*w, "layoutControls")->isEnabled());
    QVERIFY(Control<QWidget>(*w, "ProcessLayout")->isEnabled());
  }

  // The real program's answers; the first two kinds without any display.
  void programAnswers_data()
  {
    // The path is escaped because it is placed inside the regular expression, and a folder name
    // may contain metacharacters.
    const QString styles = QRegularExpression::escape(QFileInfo(kProgram).absolutePath() + QStringLiteral("/styles"));
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QProcessEnvironment>("env");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // patterns that the whole of standard output and error match
    QTest::addColumn<QString>("err");
    // The pattern is anchored at both ends, so standard output must be exactly this one line.
    const QString version = QStringLiteral("^Foldwright " FOLDWRIGHT_VERSION "\n$");
    // (.*\n)* skips any number of whole lines between the checked ones, and \S* allows any folder
    // in front of the program name.
    const QString help = QStringLiteral(
                           "^Usage: \\S*foldwright \\[options\\] \\[picture\\]\n(.*\n)*"
                           "Built-in styles and default picture: %1\n(.*\n)*  -v, --version .*\n(.*\n)*")
                           .arg(styles);
    // environment(false) gives no display, so --version and --help must be answered before the
    // program needs a window system.
    QTest::newRow("--version") << QStringList{"--version"} << environment(false) << 0 << version << "^$";
    QTest::newRow("-v") << QStringList{"-v"} << environment(false) << 0 << version << "^$";
    QTest::newRow("--help") << QStringList{"--help"} << environment(false) << 0 << help << "^$";
    // The window-system options before -h are consumed and do not stop -h from giving the help
    // text.
    QTest::newRow("-h after window system options")
      << QStringList{"-platform", "offscreen", "-reverse", "-h"} << environment(false) << 0 << help << "^$";
    // The error pattern has no ^, so other output may come before the line; only the last line is
    // pinned by $.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << environment(true) << 1 << "^$"
                                    << "Foldwright: Unknown option 'bogus'.\n$";
    QTest::newRow("two pictures") << QStringList{"a.png", "b.png"} << environment(true) << 1 << "^$"
                                  << "Foldwright: one picture at most, not a.png b.png\n$";
  }
  void programAnswers()
  {
    QFETCH(QStringList, arguments);
    QFETCH(QProcessEnvironment, env);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    start(program, arguments, env);
    // The wait is bounded by kProgramMilliseconds, so a hung child fails the row instead of
    // stalling the suite.
    QVERIFY(program.waitForFinished(kProgramMilliseconds));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // Read after the child has finished, so each buffer holds everything the child wrote.
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    // A pattern of "^$" requires the stream to be empty.
    QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
    QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
  }

  // A refused picture is named on standard error, and the program goes on
  // to open its window.
  void programNamesRefusedPicture_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "absent.png"
                             << "no such file";
    QTest::newRow("text file") << "notes.txt"
                               << "not a picture it opens (*.jpg;";
  }
  void programNamesRefusedPicture()
  {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir scratch;
    QVERIFY(WriteWholeFile(scratch.filePath(QStringLiteral("notes.txt")), "not a picture"));
    QProcess program;
    program.setWorkingDirectory(scratch.path());
    // waitForReadyRead then waits for standard error, where the refusal appears.
    program.setReadChannel(QProcess::StandardError);
    start(program, {name}, environment(true));
    const QString expected = QStringLiteral("Foldwright: %1: %2").arg(name, reason);
    QString err;
    // The program keeps running with its window open, so waitForFinished cannot be used. Output is
    // gathered until the line appears or a whole wait brings nothing.
    while (!err.contains(expected) && program.waitForReadyRead(kProgramMilliseconds))
      err += QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(err.contains(expected), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("; the default picture shows instead\n")), qPrintable(err));
    // Still running after the refusal shows that the program went on to open its window instead of
    // exiting.
    QCOMPARE(program.state(), QProcess::Running);
    // Killed because an open window would otherwise keep it running.
    program.kill();
    QVERIFY(program.waitForFinished(kProgramMilliseconds));
  }
};

int main(int argc, char* argv[])
{
  return RunMainWindowTest<TestCommandLine>(argc, argv);
}

#include "test_commandline.moc"
