#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

#include "tpvbitmap.h"

// The name of a style item's list thumbnail among its child images.
inline const QString ThumbnailImageName = QStringLiteral("result");
// The TagText of a style read from a user style file.
inline const QString UserStyleTag = QStringLiteral("custom");

// A child image of a style item: a layer picture, its 48-pixel copy or the
// list thumbnail (ThumbnailImageName).
class TpvImage {
public:
  QString ResourceName;
  bool Visible = true;
  // Display hints for the style list: the thumbnail ignores the mouse and
  // keeps 4 pixels of space on every side.
  bool HitTest = true;
  int Padding = 0;
  TpvBitmap Bitmap;
};

// One icon style: a shaping rule and its layer pictures as child images.
class TpvStyleItem {
public:
  // 1 = perspective warp onto Quad; 2 = rotate by Angle, then translate;
  // any other value leaves the picture unshaped.
  uint8_t Kind = 0;
  // TL x,y  TR x,y  BR x,y  BL x,y, fractions of the icon edge.
  float Quad[8] = {};
  float TranslateX = 0, TranslateY = 0;  // fractions of the icon edge
  float Angle = 0;                       // degrees, clockwise on screen
  QString TagText;                       // UserStyleTag marks a user style
  QString BindingName;                   // the style file's path for a user style
  int Width = 0;                         // 60 for a style read from a file

  // Appends a new child image (last in the search order) and returns it.
  TpvImage& AddImage(const QString& resourceName, bool visible);
  // The first child whose name equals resourceName without regard to ASCII
  // case, or null.
  TpvImage* FindImage(QStringView resourceName) const;
  const std::vector<std::unique_ptr<TpvImage>>& Children() const { return FChildren; }

private:
  std::vector<std::unique_ptr<TpvImage>> FChildren;
};

using TStyleList = std::vector<std::unique_ptr<TpvStyleItem>>;

// Names equal without regard to ASCII case (other characters compared exactly).
bool SameResourceName(QStringView a, QStringView b);
