#include "application.h"

#include "appstyle.h"

namespace {

// Qt counts the executable's folder as a folder of plugins, and would take
// the "styles" folder beside it, which holds style files, for its folder of
// style plugins. Run while the application object is made: after the
// platform plugin is loaded, before the widget style is chosen.
void leaveOutExecutableFolder()
{
  QCoreApplication::removeLibraryPath(QCoreApplication::applicationDirPath());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(leaveOutExecutableFolder)

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
  setStyle(new TAppStyle);
}
