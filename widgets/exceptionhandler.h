#pragma once

#include <QString>

#include <exception>
#include <functional>

// The one default exception handler: the failure's message is shown in a
// modal error dialog (or handed to the hook below) once the current event is
// over, from the event loop, never inside the event that failed; then the
// program carries on.
void HandleException(const std::exception& failure);

// Replaces the dialog, e.g. in tests; an empty function restores the dialog.
using TExceptionDialog = std::function<void(const QString& message)>;
void SetExceptionDialog(TExceptionDialog dialog);

// Hands the exception being handled to HandleException; any other than a
// std::exception as "An unexpected error occurred.". Call only from a catch.
void HandleCurrentException() noexcept;

// The boundary of every handler able to fail: runs handler, and a failure
// that leaves it goes to HandleException instead of on into Qt's event and
// signal dispatch, which does not support exceptions.
template <class Handler>
void RunHandler(Handler&& handler) noexcept
{
  try {
    handler();
  } catch (...) {
    HandleCurrentException();
  }
}

// For work that goes on past a step's failure: Run runs each step and keeps
// the first failure, which Raise raises once the work is done.
class TFirstFailure {
public:
  template <class Step>
  void Run(Step&& step) noexcept
  {
    try {
      step();
    } catch (...) {
      if (!FFailure)
        FFailure = std::current_exception();
    }
  }
  void Raise() const
  {
    if (FFailure)
      std::rethrow_exception(FFailure);
  }

private:
  std::exception_ptr FFailure;
};
