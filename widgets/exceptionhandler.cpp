/*
 * Failures are shown later, from the event loop. HandleException copies the message and queues
 * showFailure on the application object. showFailure hands the message to the hook if one is set,
 * else to a modal critical message box over the active window. The hook is a function-local static
 * that SetExceptionDialog replaces.
 */
#include "exceptionhandler.h"

#include <QApplication>
#include <QMessageBox>

#include <stdexcept>

namespace {

TExceptionDialog& exceptionDialog()
{
  static TExceptionDialog dialog;
  return dialog;
}

void showFailure(const QString& message)
{
  if (const TExceptionDialog& dialog = exceptionDialog()) {
    dialog(message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ExceptionDialog"));
  box.exec();
}

}  // namespace

void HandleException(const std::exception& failure)
{
  const QString message = QString::fromUtf8(failure.what());
  QMetaObject::invokeMethod(
    QCoreApplication::instance(), [message] { showFailure(message); }, Qt::QueuedConnection);
}

void SetExceptionDialog(TExceptionDialog dialog)
{
  exceptionDialog() = std::move(dialog);
}

void HandleCurrentException() noexcept
{
  try {
    // Rethrows the exception in flight so the catches below can sort it by type; with none in
    // flight this ends in std::terminate.
    throw;
  } catch (const std::exception& failure) {
    HandleException(failure);
  } catch (...) {
    HandleException(std::runtime_error("An unexpected error occurred."));
  }
}
