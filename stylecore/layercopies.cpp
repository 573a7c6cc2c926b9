/*
 * Rebuilds each 48-pixel layer copy of a style item from the full-size layer its name points to,
 * scaling the whole layer onto a cleared 48 x 48 bitmap.
 */
#include "layercopies.h"

#include "tpvstyleitem.h"

void DrawLayerCopy(TpvBitmap& copy, const TpvBitmap& full)
{
  copy.SetSize(ThumbnailSize, ThumbnailSize);
  copy.Clear(0);
  copy.Canvas().DrawBitmap(full, {0, 0, float(full.Width()), float(full.Height())},
                           {0, 0, ThumbnailSize, ThumbnailSize});
}

void RebuildLayerCopies(TpvStyleItem& item)
{
  for (const std::unique_ptr<TpvImage>& copy : item.Children()) {
    const QString& name = copy->ResourceName;
    // Names no longer than the suffix are skipped, so chopping the suffix always leaves a
    // non-empty layer name.
    if (name.size() <= LayerCopySuffix.size() ||
        !SameResourceName(QStringView(name).right(LayerCopySuffix.size()), LayerCopySuffix))
      continue;
    const TpvImage* layer = item.FindImage(QStringView(name).chopped(LayerCopySuffix.size()));
    if (!layer)
      continue;
    DrawLayerCopy(copy->Bitmap, layer->Bitmap);
  }
}
