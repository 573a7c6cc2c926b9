#include "warmup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

namespace {

// Loaded by the SVG image and icon plugins when the first picture is read.
constexpr const char* kSvgLibrary = "libQt6Svg.so.6";

// Reads the configuration files and font caches, which Qt's font database
// then finds loaded, and loads the SVG library for the life of the process,
// as the plugins keep it.
void loadLibraries()
{
  FcInit();
  dlopen(kSvgLibrary, RTLD_LAZY | RTLD_LOCAL);
}

template <class Future>
void waitFor(const Future& future)
{
  if (future.valid())
    future.wait();
}

}  // namespace

TWarmUp::TWarmUp()
{
  FLibraries = std::async(std::launch::async | std::launch::deferred, loadLibraries).share();
}

void TWarmUp::ApplicationMade()
{
  // Qt's font database lists the installed fonts when a font is first looked
  // up, from the configuration read above; asking after the application
  // font's family makes it do so.
  FFontDatabase = std::async(std::launch::async | std::launch::deferred, [libraries = FLibraries] {
    libraries.wait();
    QFontDatabase::isSmoothlyScalable(QApplication::font().family());
  });
  // Without a session bus, finding that out takes milliseconds: D-Bus tries
  // to start one first.
  FSessionBus = std::async(std::launch::async | std::launch::deferred, [] { QDBusConnection::sessionBus(); });
}

void TWarmUp::Wait()
{
  waitFor(FLibraries);
  waitFor(FFontDatabase);
  waitFor(FSessionBus);
}
