/*
 * Makes Qt file dialogs and turns pipe-separated filter strings into Qt's name filters.
 */
#include "filedialogs.h"

QStringList NameFilters(const QString& filter)
{
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  // Reads the parts two at a time, so a trailing description without masks is dropped. For
  // example, "Icon|*.ico;*.icns" gives "Icon (*.ico *.icns)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString masks = parts[i + 1];
    masks.replace(u';', u' ');
    filters.append(QStringLiteral("%1 (%2)").arg(parts[i], masks));
  }
  return filters;
}

QFileDialog* MakeFileDialog(QWidget* owner, const QString& name, QFileDialog::AcceptMode mode)
{
  auto* dialog = new QFileDialog(owner);
  dialog->setObjectName(name);
  dialog->setAcceptMode(mode);
  // Open dialogs accept only an existing file; save dialogs accept any name.
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  return dialog;
}

QFileDialog* MakeSaveDialog(QWidget* owner, const QString& name, const QString& filter, const QString& extension)
{
  QFileDialog* dialog = MakeFileDialog(owner, name, QFileDialog::AcceptSave);
  dialog->setNameFilters(NameFilters(filter));
  dialog->setDefaultSuffix(extension);
  return dialog;
}
