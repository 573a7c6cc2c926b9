#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object. Every event goes through notify(), so a
// std::exception leaving any event handler ends here: its message is shown in
// a dialog and the program carries on.
class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

// The one default exception handler: shows the failure's message in a modal
// error dialog (or hands it to the hook below) and returns.
void HandleException(const std::exception& failure);

// Replaces the dialog, e.g. in tests; an empty function restores the dialog.
using TExceptionDialog = std::function<void(const QString& message)>;
void SetExceptionDialog(TExceptionDialog dialog);
