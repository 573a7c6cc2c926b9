#include "application.h"

#include <QMessageBox>

#include <stdexcept>

namespace {

TExceptionDialog& exceptionDialog()
{
  static TExceptionDialog dialog;
  return dialog;
}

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

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& failure) {
    HandleException(failure);
    return false;
  } catch (...) {
    HandleException(std::runtime_error("An unexpected error occurred."));
    return false;
  }
}

void HandleException(const std::exception& failure)
{
  const QString message = QString::fromUtf8(failure.what());
  if (const TExceptionDialog& dialog = exceptionDialog()) {
    dialog(message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ExceptionDialog"));
  box.exec();
}

void SetExceptionDialog(TExceptionDialog dialog)
{
  exceptionDialog() = std::move(dialog);
}
