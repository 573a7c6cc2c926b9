/*
 * Converts crop rectangles to and from text and between display units and picture pixels. Writing
 * formats each coordinate with numberText; reading cuts the text at separators and parses four
 * trimmed pieces with readNumber; StoreCropText and RestoreCropText scale by the pixel size around
 * these.
 */
#include "sizecroptext.h"

#include <QStringList>

#include <cmath>
#include <optional>

namespace {

QString numberText(float value)
{
  if (value == 0)
    return QStringLiteral("0");  // never "-0"
  // Whole values print with no decimals, so 12.0 gives "12" while 12.25 gives "12.250".
  if (std::isfinite(value) && value == std::trunc(value))
    return QString::number(double(value), 'f', 0);
  // QString::number ignores the user's locale: "." and no group separators.
  return QString::number(double(value), 'f', 3);
}

std::optional<float> readNumber(QStringView piece)
{
  // Characters at or below the space are trimmed from both ends.
  qsizetype first = 0, last = piece.size();
  while (first < last && piece[first].unicode() <= ' ')
    ++first;
  while (last > first && piece[last - 1].unicode() <= ' ')
    --last;
  bool ok = false;
  const double value = piece.mid(first, last - first).toDouble(&ok);
  // A parsed value that is infinite or not a number is refused as well.
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return float(value);
}

float usablePixelSize(float pixelSize)
{
  return std::isfinite(pixelSize) && pixelSize > 0 ? pixelSize : 1.0f;
}

TpvRect scaled(const TpvRect& R, float factor)
{
  return {R.Left * factor, R.Top * factor, R.Right * factor, R.Bottom * factor};
}

}  // namespace

QString RectToString(const TpvRect& R)
{
  return QStringLiteral("(%1,%2,%3,%4)")
    .arg(numberText(R.Left), numberText(R.Top), numberText(R.Right), numberText(R.Bottom));
}

TpvRect StringToRect(const QString& Text)
{
  QList<QStringView> pieces;
  qsizetype start = 0;
  // The loop runs to Text.size() so the trailing piece is cut too: "(1,2,3,4)" yields "", "1",
  // "2", "3", "4" and "".
  for (qsizetype i = 0; i <= Text.size(); ++i) {
    if (i == Text.size() || Text[i] == u',' || Text[i] == u'(' || Text[i] == u')') {
      pieces.append(QStringView(Text).mid(start, i - start));
      start = i + 1;
    }
  }
  // pieces[0] is what precedes the first cut; a well-formed text has it empty.
  if (pieces.size() < 5)
    return {};
  float values[4];
  for (int i = 0; i < 4; ++i) {
    const std::optional<float> value = readNumber(pieces[i + 1]);
    if (!value)
      return {};
    values[i] = *value;
  }
  return {values[0], values[1], values[2], values[3]};
}

QString StoreCropText(const TpvRect& display, float pixelSize)
{
  // A display rectangle (0,0,128,128) at pixel size 0.5 is stored as "(0,0,256,256)".
  return RectToString(scaled(display, 1 / usablePixelSize(pixelSize)));
}

TpvRect RestoreCropText(const QString& Text, float pixelSize)
{
  // Reverses the store: "(0,0,256,256)" at pixel size 0.5 gives (0,0,128,128); unreadable text
  // stays all zero.
  return scaled(StringToRect(Text), usablePixelSize(pixelSize));
}
