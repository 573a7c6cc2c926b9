#pragma once

#include <QApplication>

// The application object. Failures never reach it: every handler able to
// fail hands them to the default exception handler at its own boundary
// (RunHandler, exceptionhandler.h).
class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);
};
