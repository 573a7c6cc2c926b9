#include "application.h"

#include <QMessageBox>

namespace {

TExceptionDialog& exceptionDialog()
{
  static TExceptionDialog dialog;
  return dialog;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& failure) {
    HandleException(failure);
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
