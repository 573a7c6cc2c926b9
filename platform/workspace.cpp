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

// GIO names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>

namespace {

const QString FolderIconFileName = QStringLiteral(".foldwright-icon.png");
const QString DesktopEntryFileName = QStringLiteral(".directory");
const char CustomIconAttribute[] = "metadata::custom-icon";
// A ".directory" larger than this is not ours to rewrite; it is left alone.
constexpr qint64 MaxDesktopEntrySize = 1 << 20;

bool writePng(const QString& path, const QImage& image)
{
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  return image.save(&png, "PNG") && TryReplaceFile(path, png.data());
}

// <XDG data>/foldwright/icons/<sha-256 of the item's absolute path>.png
QString dataFolderIconPath(const QString& itemPath)
{
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!QDir::isAbsolutePath(dataHome))
    return {};
  const QString folder = dataHome + QStringLiteral("/foldwright/icons");
  if (!QDir().mkpath(folder))
    return {};
  const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(itemPath), QCryptographicHash::Sha256);
  return folder + QLatin1Char('/') + QString::fromLatin1(hash.toHex()) + QStringLiteral(".png");
}

// Stores the image where it lives as long as the item; returns the PNG's
// path, or an empty text when it could be stored nowhere.
QString keepIconPng(const QImage& image, const QFileInfo& item, const QString& itemPath)
{
  if (item.isDir()) {
    const QString inside = itemPath + QLatin1Char('/') + FolderIconFileName;
    if (writePng(inside, image))
      return inside;
  }
  const QString kept = dataFolderIconPath(itemPath);
  if (!kept.isEmpty() && writePng(kept, image))
    return kept;
  return {};
}

// Icon=<png> in the folder's ".directory", merged into what is there. An
// existing file that cannot be read whole is left alone.
bool setDesktopEntryIcon(const QString& folder, const QString& png)
{
  const QString path = folder + QLatin1Char('/') + DesktopEntryFileName;
  const QFileInfo info(path);
  QByteArray text;
  if (info.exists() || info.isSymLink()) {
    QFile file(path);
    if (!info.isFile() || info.size() > MaxDesktopEntrySize || !file.open(QIODevice::ReadOnly))
      return false;
    text = file.readAll();
    if (file.error() != QFileDevice::NoError)
      return false;
  }
  return TryReplaceFile(path, SetDesktopEntryValue(text, "Icon", png));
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

  const QString png = keepIconPng(image, item, itemPath);
  if (png.isEmpty())
    return false;

  const bool entrySet = item.isDir() && setDesktopEntryIcon(itemPath, png);
  const bool metadataSet = setMetadataIcon(itemPath, png);
  return entrySet || metadataSet;
}
