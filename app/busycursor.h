#pragma once

#include <QGuiApplication>

// The busy cursor over every window of the program for as long as it lives:
// made where a load or a save starts, it goes when that ends, also when it
// ends in an exception, before the failure is shown.
class TBusyCursor {
public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
