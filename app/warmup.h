#pragma once

#include <future>

// Start-up work that building the main window would otherwise do on the GUI
// thread, begun on threads of their own while that thread connects to the
// display and builds the window: the font configuration read and the fonts
// listed (the first text measured needs them), the SVG library loaded (the
// layout's pictures are SVG) and the D-Bus session bus connected (the menu
// bar asks it whether the desktop shows menus of its own). Each is what Qt
// would do later in the same process; done first here, Qt finds it done.
class TWarmUp {
public:
  // Starts what needs no application object: make it before that object.
  TWarmUp();
  // Starts what needs the application object: call once it is made.
  void ApplicationMade();
  // Waits for everything started.
  void Wait();
  ~TWarmUp() { Wait(); }

private:
  std::shared_future<void> FLibraries;  // the font configuration, the SVG library
  std::future<void> FFontDatabase;
  std::future<void> FSessionBus;
};
