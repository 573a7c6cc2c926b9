// The application object as the program makes it, before any window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStyleFactory>

#include "application.h"
#include "wholefile.h"

namespace {

// Collects what notePluginMessage keeps while it is the installed handler; the test checks
// afterwards that no message names the styles folder.
QStringList pluginMessages;

void notePluginMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
  // Only messages of the plugin-loading categories are kept. Any other message is dropped here
  // rather than handed on to the previous handler.
  if (QByteArray(context.category).startsWith("qt.core.plugin"))
    pluginMessages.append(message);
}

}  // namespace

TEST(Application, StylesFolderBesideTheExecutableIsNoPluginFolder)
{
  // The program's "styles" folder holds style files; one that looks like a
  // library is there too.
  const QString executableFolder =
    QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
  // Placed beside the running executable, found through /proc/self/exe, so a library in it sits
  // where the executable's own folder would be searched.
  const QString styles = executableFolder + QStringLiteral("/styles");
  // Remembered so that cleanup removes the folder only when this test made it.
  const bool madeStyles = QDir().mkdir(styles);
  ASSERT_TRUE(QFileInfo(styles).isDir());
  ASSERT_TRUE(WriteWholeFile(styles + QStringLiteral("/libdropped.so"),
                             "\x7f"
                             "ELF not really"));

  // Turns on plugin debug output, so Qt logs each folder it looks through while the handler below
  // is installed.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.core.plugin.*.debug=true"));
  const QtMessageHandler previous = qInstallMessageHandler(notePluginMessage);
  {
    static int argc = 1;
    static char name[] = "test_application";
    static char* argv[] = {name, nullptr};
    TApplication application(argc, argv);
    // Asking for the style and the style keys makes Qt look for style plugins before the handler
    // is removed.
    QApplication::style();
    QStyleFactory::keys();

    EXPECT_EQ(QCoreApplication::applicationDirPath(), executableFolder);
    EXPECT_FALSE(QCoreApplication::libraryPaths().contains(executableFolder))
      << QCoreApplication::libraryPaths().join(' ').toStdString();
  }
  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules({});

  // An empty list would mean no lookup was logged, and the loop below would then pass without
  // checking anything.
  EXPECT_FALSE(pluginMessages.isEmpty()) << "plugin folders were looked at and noted";
  for (const QString& message : pluginMessages)
    EXPECT_FALSE(message.contains(styles)) << message.toStdString();

  QFile::remove(styles + QStringLiteral("/libdropped.so"));
  if (madeStyles)
    QDir(styles).removeRecursively();
}
