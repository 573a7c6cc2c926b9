#pragma once

#include <QMainWindow>
#include <QScreen>

// Shows window as the start-up reference: an empty main window with the
// program's caption and stored size, centred on its screen.
inline void ShowEmptyWindow(QMainWindow& window)
{
  constexpr QSize kMainWindowSize(923, 761);
  window.setWindowTitle(QStringLiteral("Foldwright"));
  window.resize(kMainWindowSize);
  if (const QScreen* screen = window.screen()) {
    QRect frame = window.geometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  window.show();
}
