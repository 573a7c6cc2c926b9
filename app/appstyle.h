#pragma once

#include <QProxyStyle>

// The program's widget style: the platform's own, except that the menu bar's
// overflow button takes its arrow from the program's pictures. Qt's arrow is
// a PNG file, and finding a reader for it loads every image plugin installed,
// which costs the start-up tens of milliseconds before any picture is opened.
class TAppStyle : public QProxyStyle {
public:
  QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};
