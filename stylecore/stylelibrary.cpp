#include "stylelibrary.h"

#include "fileerrors.h"
#include "stylefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QString kStyleSuffix = QStringLiteral(".qfsp");
const QString kUserPrefix = QStringLiteral("custom_");

// "*.qfsp", matched against the whole name, case-sensitively.
bool isStyleName(const QString& name)
{
  return name.endsWith(kStyleSuffix, Qt::CaseSensitive);
}

// "custom_*.qfsp": the prefix and the suffix must not overlap.
bool isUserStyleName(const QString& name)
{
  return name.size() >= kUserPrefix.size() + kStyleSuffix.size() &&
         name.startsWith(kUserPrefix, Qt::CaseSensitive) && isStyleName(name);
}

bool isAsciiDigit(QChar c)
{
  return c >= u'0' && c <= u'9';
}

// A key that orders names by character code, with runs of digits compared
// by value (custom_2 before custom_10): each run becomes its length without
// leading zeros, in four digits, followed by its digits.
QString nameOrderKey(const QString& name)
{
  QString key;
  for (qsizetype i = 0; i < name.size();) {
    if (!isAsciiDigit(name[i])) {
      key += name[i++];
      continue;
    }
    qsizetype end = i;
    while (end < name.size() && isAsciiDigit(name[end]))
      ++end;
    while (i + 1 < end && name[i] == u'0')
      ++i;
    key += QStringLiteral("%1").arg(end - i, 4, 10, QChar(u'0')) + name.mid(i, end - i);
    i = end;
  }
  return key;
}

// The names of the folder's regular files that pass the test, in name order.
QStringList styleFiles(const QDir& folder, bool (*wanted)(const QString&))
{
  QStringList names;
  // Directories, and entries such as pipes that could block a read, are skipped.
  for (const QFileInfo& entry :
       folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
    if (entry.isFile() && wanted(entry.fileName()))
      names.push_back(entry.fileName());
  std::vector<std::pair<QString, QString>> keyed;
  for (const QString& name : names)
    keyed.emplace_back(nameOrderKey(name), name);
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (const auto& entry : keyed)
    names.push_back(entry.second);
  return names;
}

// Reads one style file; returns whether it appended a style.
bool readStyleFile(TStyleList& list, TCompositionSource& source, const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError(path);
  const size_t before = list.size();
  ReadStyleFile(list, file, source);
  return list.size() > before;
}

}  // namespace

QString StylesFolder()
{
  return QCoreApplication::applicationDirPath() + QStringLiteral("/styles");
}

void LoadStyles(TStyleList& list, TCompositionSource& source, const QString& stylesFolder)
{
  const QDir folder(stylesFolder);
  const auto builtIn = [](const QString& name) {
    return isStyleName(name) && !name.startsWith(kUserPrefix, Qt::CaseSensitive);
  };
  for (const QString& name : styleFiles(folder, builtIn))
    readStyleFile(list, source, folder.filePath(name));

  for (const QString& name : styleFiles(folder, isUserStyleName)) {
    const QString path = folder.filePath(name);
    if (readStyleFile(list, source, path)) {
      list.back()->TagText = UserStyleTag;
      list.back()->BindingName = path;
    }
  }
}
