#pragma once

#include <QByteArray>

#include "application.h"

// The program's application object for window benchmarks, offscreen, made on
// first use and kept until the process ends.
inline void EnsureBenchApplication()
{
  static TApplication* application = nullptr;
  if (application)
    return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  application = new TApplication(argc, argv);
}
