#include "warmup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

namespace {

// Loaded by the SVG image and icon plugins when the first picture is read.
constexpr const char* kSvgLibrary = "libQt6Svg.so.6";

void join(std::thread& thread)
{
  if (thread.joinable())
    thread.join();
}

}  // namespace

TWarmUp::TWarmUp()
{
  FLibraries = std::thread([] {
    // Reads the configuration files and font caches; Qt's font database
    // then finds the configuration loaded.
    FcInit();
    // Kept loaded for the life of the process, as the plugins keep it.
    dlopen(kSvgLibrary, RTLD_LAZY | RTLD_LOCAL);
  });
}

void TWarmUp::ApplicationMade()
{
  // Qt's font database lists the installed fonts when a font is first
  // looked up; asking after the application font's family makes it do so.
  FFontDatabase = std::thread([] { QFontDatabase::isSmoothlyScalable(QApplication::font().family()); });
  // Without a session bus, finding that out takes milliseconds: D-Bus tries
  // to start one first.
  FSessionBus = std::thread([] { QDBusConnection::sessionBus(); });
}

void TWarmUp::Wait()
{
  join(FLibraries);
  join(FFontDatabase);
  join(FSessionBus);
}
