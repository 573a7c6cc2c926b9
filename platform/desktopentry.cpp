// Line-based editing of desktop entry files: only the one key is touched, so
// the file keeps its comments, order and groups byte for byte.
#include "desktopentry.h"

#include <QList>

namespace {

const QByteArrayView kDesktopEntryGroup = "Desktop Entry";

// "[Name]" (blanks around allowed) gives Name; any other line an empty view.
QByteArrayView groupName(QByteArrayView line)
{
  const QByteArrayView trimmed = line.trimmed();
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
    return {};
  return trimmed.sliced(1, trimmed.size() - 2);
}

// Whether the line is "key=..." with only blanks around the key.
bool isKeyLine(QByteArrayView line, QByteArrayView key)
{
  const qsizetype equals = line.indexOf('=');
  return equals > 0 && line.first(equals).trimmed() == key;
}

bool isBlank(QByteArrayView line)
{
  return line.trimmed().isEmpty();
}

}  // namespace

QByteArray EscapeDesktopEntryValue(const QString& value)
{
  const QByteArray utf8 = value.toUtf8();
  QByteArray escaped;
  escaped.reserve(utf8.size() + 8);
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    switch (c) {
    case '\\': escaped += "\\\\"; break;
    case '\n': escaped += "\\n"; break;
    case '\t': escaped += "\\t"; break;
    case '\r': escaped += "\\r"; break;
    case ' ': escaped += (i == 0 ? "\\s" : " "); break;
    default: escaped += c;
    }
  }
  return escaped;
}

QByteArray SetDesktopEntryValue(const QByteArray& text, QByteArrayView key, const QString& value)
{
  const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
  QByteArray entry = key.toByteArray() + '=' + EscapeDesktopEntryValue(value);

  // Lines without their terminators; a final terminator leaves no extra line.
  QList<QByteArray> lines = text.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty())
    lines.removeLast();
  for (QByteArray& line : lines)
    if (line.endsWith('\r'))
      line.chop(1);

  bool inEntryGroup = false, found = false;
  qsizetype firstGroup = -1, entryGroupEnd = -1;  // line indexes; -1: none yet
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (!groupName(lines[i]).isEmpty()) {
      if (firstGroup < 0)
        firstGroup = i;
      inEntryGroup = groupName(lines[i]) == kDesktopEntryGroup;
      if (inEntryGroup)
        entryGroupEnd = i + 1;
      continue;
    }
    if (!inEntryGroup)
      continue;
    if (isKeyLine(lines[i], key)) {
      lines[i] = entry;
      found = true;
    }
    if (!isBlank(lines[i]))
      entryGroupEnd = i + 1;  // after the group's last non-blank line
  }

  if (!found) {
    if (entryGroupEnd >= 0) {
      lines.insert(entryGroupEnd, entry);
    } else if (firstGroup >= 0) {
      lines.insert(firstGroup, QByteArray());
      lines.insert(firstGroup, entry);
      lines.insert(firstGroup, "[Desktop Entry]");
    } else {
      lines.append("[Desktop Entry]");
      lines.append(entry);
    }
  }
  return lines.join(eol) + eol;
}
