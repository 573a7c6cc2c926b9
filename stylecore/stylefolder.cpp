/*
 * Decides where style files live: the "styles" folder beside the executable, or, when the user
 * cannot write it, a folder kept below the user's data location.
 */
#include "stylefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "ownfolder.h"

namespace {

const QStringList kUserStylesBelow = {QStringLiteral("foldwright"), QStringLiteral("styles")};

}  // namespace

QString TStyleFolder::Path() const
{
  return Below.isEmpty() ? Base : Base + u'/' + Below.join(u'/');
}

TFolderHandle TStyleFolder::Open(bool create) const
{
  // An empty Below opens Base as given; otherwise OpenOwnFolder walks Below beneath Base, creating
  // the missing folders when create is set.
  return Below.isEmpty() ? TFolderHandle(Base) : OpenOwnFolder(Base, Below, create);
}

QString StylesFolder()
{
  return QCoreApplication::applicationDirPath() + QStringLiteral("/styles");
}

TStyleFolder UserStylesFolder(const QString& stylesFolder)
{
  // A missing folder is kept too, so storing there fails instead of falling back.
  if (!QFileInfo(stylesFolder).isDir() || UserCanWriteFolder(stylesFolder))
    return {stylesFolder, {}};
  return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), kUserStylesBelow};
}
