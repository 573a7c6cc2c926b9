#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fileidentity.h"
#include "stylefolder.h"
#include "tpvbitmap.h"

// Edges of the icon previews of the main window, smallest first.
inline constexpr std::array<int, 6> IconSizes = {16, 32, 48, 64, 128, 256};
// Edge of the composed icon, the largest of IconSizes.
inline constexpr int IconSize = IconSizes.back();
// Edge of a layer picture: layers cover the icon pixel for pixel.
inline constexpr int LayerSize = IconSize;
// Edge of the list thumbnail and of the layer copies it is composed from.
inline constexpr int ThumbnailSize = 48;
// Width of a style in the style list unless its item says otherwise.
inline constexpr int StyleItemWidth = 60;

// The names of a style item's child images. The four layers, in the order
// the composition applies them and a style file stores them:
inline const QString TextureLayerName = QStringLiteral("texture");
inline const QString MaskLayerName = QStringLiteral("mask");
inline const QString BackgroundLayerName = QStringLiteral("style");
inline const QString FrontLayerName = QStringLiteral("top");
// A fifth layer a style file may hold after them; never written or composed.
inline const QString ShadowLayerName = QStringLiteral("shadow");
// A layer's ThumbnailSize copy is named layer name + LayerCopySuffix.
inline const QString LayerCopySuffix = QStringLiteral("_style");
// The list thumbnail.
inline const QString ThumbnailImageName = QStringLiteral("result");

// The TagText of a style read from a user style file.
inline const QString UserStyleTag = QStringLiteral("custom");

// A child image of a style item: a layer picture, its ThumbnailSize copy or
// the list thumbnail (ThumbnailImageName).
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
  int Width = 0;                         // StyleItemWidth for a style read from a file
  // A user style's file: its folder, its name there as the folder holds it
  // (any bytes), and the identity of the file read or last written. The
  // style is changed and deleted only while that name holds that file.
  TStyleFolder Folder;
  QByteArray FileName;
  TFileIdentity FileIdentity;

  using ImageList = std::vector<std::unique_ptr<TpvImage>>;

  // Appends a new child image (last in the search order) and returns it.
  TpvImage& AddImage(const QString& resourceName, bool visible);
  // The first child whose name equals resourceName without regard to ASCII
  // case, or null.
  TpvImage* FindImage(QStringView resourceName) const;
  const ImageList& Children() const;

  // Children still being made, perhaps on another thread: they replace the
  // children on the first use of any of the calls above, which runs make
  // (it may wait) on the thread that uses the item. When make fails, its
  // failure reaches that first use only: the item then has no children, and
  // later uses find none and raise nothing (a thumbnail painted again shows
  // no message again), until MakeChildren tries make once more.
  void SetChildrenLater(std::function<ImageList()> make);
  // For a deliberate use of the style (choosing it, editing it, deleting
  // it): makes the children set for later now, and once more after a failed
  // attempt, raising make's failure. Whoever writes or removes the style's
  // file calls it first, so that a file is never rewritten without the
  // layers that could not be made.
  void MakeChildren();
  // Gives up the children, leaving none.
  ImageList TakeChildren();

private:
  void takeLaterChildren() const;

  mutable std::function<ImageList()> FLaterChildren;
  mutable std::function<ImageList()> FFailedChildren;  // make, after it failed
  mutable ImageList FChildren;
};

using TStyleList = std::vector<std::unique_ptr<TpvStyleItem>>;

// Names equal without regard to ASCII case (other characters compared exactly).
bool SameResourceName(QStringView a, QStringView b);
