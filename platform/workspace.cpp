// File-manager icons on Linux: a kept PNG, GIO metadata and the folder's
// desktop entry. See workspace.h for what each file manager reads.
#include "workspace.h"

#include "desktopentry.h"
#include "replacefile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// GIO names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>

namespace {

const QString kFolderIconFileName = QStringLiteral(".foldwright-icon.png");
const QString kDesktopEntryFileName = QStringLiteral(".directory");
const char CustomIconAttribute[] = "metadata::custom-icon";
// A ".directory" larger than this is not ours to rewrite; it is left alone.
constexpr qint64 MaxDesktopEntrySize = 1 << 20;

bool writePng(const TFolderHandle& folder, const QString& name, const QImage& image)
{
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  return image.save(&png, "PNG") && TryReplaceFileIn(folder, QFile::encodeName(name), png.data());
}

// <XDG data>/foldwright/icons, made when missing; empty when there is none.
QString dataIconFolder()
{
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!QDir::isAbsolutePath(dataHome))
    return {};
  const QString folder = dataHome + QStringLiteral("/foldwright/icons");
  return QDir().mkpath(folder) ? folder : QString();
}

// <sha-256 of the item's absolute path>.png
QString dataIconName(const QString& itemPath)
{
  const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(itemPath), QCryptographicHash::Sha256);
  return QString::fromLatin1(hash.toHex()) + QStringLiteral(".png");
}

// Stores the image where it lives as long as the item; returns the PNG's
// path, or an empty text when it could be stored nowhere. A link or anything
// but a regular file at the PNG's name is left alone.
QString keepIconPng(const QImage& image, const TFolderHandle& itemFolder, const QString& itemPath)
{
  if (itemFolder.IsOpen() && writePng(itemFolder, kFolderIconFileName, image))
    return itemPath + QLatin1Char('/') + kFolderIconFileName;
  const QString dataFolder = dataIconFolder();
  const QString name = dataIconName(itemPath);
  if (!dataFolder.isEmpty() && writePng(TFolderHandle(dataFolder), name, image))
    return dataFolder + QLatin1Char('/') + name;
  return {};
}

// The folder's ".directory": an empty text when there is none; nothing when
// it is to be left alone (a link, anything but a regular file, too large or
// unreadable). Anything else at the name is never opened, so a FIFO or a
// device there is not woken.
std::optional<QByteArray> readDesktopEntry(const TFolderHandle& folder)
{
  const QByteArray name = QFile::encodeName(kDesktopEntryFileName);
  struct stat named {};
  if (::fstatat(folder.Handle(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
  if (!S_ISREG(named.st_mode) || named.st_size > MaxDesktopEntrySize)
    return std::nullopt;
  // The name may have changed since: what is opened must be the file looked at.
  const int handle = ::openat(folder.Handle(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0)
    return std::nullopt;
  struct stat opened {};
  std::optional<QByteArray> text;
  if (::fstat(handle, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
      S_ISREG(opened.st_mode) && opened.st_size <= MaxDesktopEntrySize) {
    QFile file;
    if (file.open(handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
      text = file.read(MaxDesktopEntrySize + 1);  // a file still growing stops at the cap
      if (file.error() != QFileDevice::NoError || text->size() > MaxDesktopEntrySize)
        text.reset();
    }
  }
  ::close(handle);
  return text;
}

// Icon=<png> in the folder's ".directory", merged into what is there.
bool setDesktopEntryIcon(const TFolderHandle& folder, const QString& png)
{
  const std::optional<QByteArray> text = readDesktopEntry(folder);
  return text &&
         TryReplaceFileIn(folder, QFile::encodeName(kDesktopEntryFileName), SetDesktopEntryValue(*text, "Icon", png));
}

// GIO's custom icon attribute, written through the session's metadata
// service. Fails quietly without a session bus or without gvfs.
bool setMetadataIcon(const QString& itemPath, const QString& png)
{
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(QFile::encodeName(png).constData(), nullptr, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GFile* item = g_file_new_for_path(QFile::encodeName(itemPath).constData());
  const bool ok = g_file_set_attribute_string(item, CustomIconAttribute, uri, G_FILE_QUERY_INFO_NONE, nullptr, &error);
  g_clear_error(&error);
  g_object_unref(item);
  g_free(uri);
  return ok;
}

}  // namespace

NSWorkspace& NSWorkspace::sharedWorkspace()
{
  static NSWorkspace workspace;
  return workspace;
}

bool NSWorkspace::setIcon_forFile_options(const QImage& image, const QString& path, int /*options*/)
{
  const QFileInfo item(path);
  if (image.isNull() || path.isEmpty() || !item.exists())
    return false;
  const QString itemPath = QDir::cleanPath(item.absoluteFilePath());

  // A folder's own files are made through this handle, never through a link.
  const TFolderHandle itemFolder(item.isDir() ? itemPath : QString());
  const QString png = keepIconPng(image, itemFolder, itemPath);
  if (png.isEmpty())
    return false;

  const bool entrySet = itemFolder.IsOpen() && setDesktopEntryIcon(itemFolder, png);
  const bool metadataSet = setMetadataIcon(itemPath, png);
  return entrySet || metadataSet;
}
