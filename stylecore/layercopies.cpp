#include "layercopies.h"

#include "tpvstyleitem.h"

namespace {

constexpr int kCopySize = 48;
const QString kCopySuffix = QStringLiteral("_style");

}  // namespace

void RebuildLayerCopies(TpvStyleItem& item)
{
  for (const std::unique_ptr<TpvImage>& copy : item.Children()) {
    const QString& name = copy->ResourceName;
    if (name.size() <= kCopySuffix.size() ||
        !SameResourceName(QStringView(name).right(kCopySuffix.size()), kCopySuffix))
      continue;
    const TpvImage* layer = item.FindImage(QStringView(name).chopped(kCopySuffix.size()));
    if (!layer)
      continue;
    const TpvBitmap& full = layer->Bitmap;
    copy->Bitmap.SetSize(kCopySize, kCopySize);
    copy->Bitmap.Clear(0);
    copy->Bitmap.Canvas().DrawBitmap(full, {0, 0, float(full.Width()), float(full.Height())},
                                     {0, 0, kCopySize, kCopySize});
  }
}
