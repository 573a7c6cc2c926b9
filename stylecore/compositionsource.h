#pragma once

#include <memory>

#include "geometry.h"
#include "tpvbitmap.h"

// What the composition reads and writes of the main window: the picture, its
// displayed width, the crop square and the two crop caches with their flag.
class TCompositionSource {
public:
  virtual ~TCompositionSource() = default;
  // The picture at full resolution.
  virtual const TpvBitmap& SourcePicture() const = 0;
  // The width at which the picture is laid out, in display units; one picture
  // pixel is SourceDisplayWidth() / SourcePicture().Width() units on both axes.
  virtual float SourceDisplayWidth() const = 0;
  // The crop square in display units, origin at the picture's top-left corner.
  virtual TpvRect SelectionBounds() const = 0;

  // The crop square drawn at 256 and 48 pixels; made by the first composition
  // of each size and kept by the source.
  std::unique_ptr<TpvBitmap> F256Crop, F48Crop;
  // The caches no longer match the picture and the crop square. Whoever
  // changes either sets it; only a 256-pixel composition clears it.
  bool FSourceChanged = true;
};

// A source over a picture of its own, for composing without a window.
class TPictureSource : public TCompositionSource {
public:
  TpvBitmap Picture;
  float DisplayWidth = 1;
  TpvRect Selection;

  const TpvBitmap& SourcePicture() const override { return Picture; }
  float SourceDisplayWidth() const override { return DisplayWidth; }
  TpvRect SelectionBounds() const override { return Selection; }
};
