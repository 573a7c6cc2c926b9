#pragma once

#include <QStringList>
#include <QToolButton>

// A button that shows a text and opens a list of entries. Picking an entry
// other than the one picked last takes its text and fires Change; picking the
// same entry again fires nothing. Setting the text in code fires nothing and
// leaves the last picked entry as it was.
class TPopupBox : public QToolButton {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ items WRITE setItems)
public:
  explicit TPopupBox(QWidget* parent = nullptr);

  QStringList items() const { return FItems; }
  void setItems(const QStringList& items);

  int ItemIndex() const { return FItemIndex; }  // the entry picked last, -1 for none

  // What a pick in the list does.
  void Pick(int index);

  // Room for the current text and for every entry.
  QSize sizeHint() const override;

signals:
  void Change(QObject* Sender);

private:
  QStringList FItems;
  int FItemIndex = -1;
};
