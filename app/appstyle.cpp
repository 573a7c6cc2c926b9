/*
 * Returns an SVG from the program's resources for the overflow button's icon, and the wrapped
 * style's icon for everything else.
 */
#include "appstyle.h"

QIcon TAppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
  if (standardIcon == SP_ToolBarHorizontalExtensionButton)
    return QIcon(QStringLiteral(":/forms/chevron.svg"));
  return QProxyStyle::standardIcon(standardIcon, option, widget);
}
