/*
 * Runs a style item's pending child maker once, on the first access through AddImage, FindImage,
 * Children, TakeChildren or MakeChildren, via takeLaterChildren. A maker that throws is parked for
 * MakeChildren to retry.
 */
#include "tpvstyleitem.h"

#include <algorithm>
#include <utility>

namespace {

char16_t asciiLower(char16_t c)
{
  return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

}  // namespace

// Only A to Z are folded, so "É" and "é" differ; lengths must match first.
bool SameResourceName(QStringView a, QStringView b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
           return asciiLower(x.unicode()) == asciiLower(y.unicode());
         });
}

TpvImage& TpvStyleItem::AddImage(const QString& resourceName, bool visible)
{
  // Pending children would replace the whole list, so they are made before the new image is
  // appended.
  takeLaterChildren();
  auto image = std::make_unique<TpvImage>();
  image->ResourceName = resourceName;
  image->Visible = visible;
  FChildren.push_back(std::move(image));
  return *FChildren.back();
}

TpvImage* TpvStyleItem::FindImage(QStringView resourceName) const
{
  for (const auto& child : Children())
    if (SameResourceName(child->ResourceName, resourceName))
      return child.get();
  return nullptr;
}

const TpvStyleItem::ImageList& TpvStyleItem::Children() const
{
  takeLaterChildren();
  return FChildren;
}

void TpvStyleItem::SetChildrenLater(std::function<ImageList()> make)
{
  FChildren.clear();
  FFailedChildren = nullptr;
  FLaterChildren = std::move(make);
}

void TpvStyleItem::MakeChildren()
{
  // Moving the failed maker back makes takeLaterChildren run it again and rethrow any new failure.
  if (FFailedChildren)
    FLaterChildren = std::exchange(FFailedChildren, nullptr);
  takeLaterChildren();
}

TpvStyleItem::ImageList TpvStyleItem::TakeChildren()
{
  takeLaterChildren();
  return std::exchange(FChildren, {});
}

void TpvStyleItem::takeLaterChildren() const
{
  if (!FLaterChildren)
    return;
  // The maker is cleared before it runs, so a throw leaves nothing pending: later uses find no
  // children and raise nothing.
  std::function<ImageList()> make = std::exchange(FLaterChildren, nullptr);
  FChildren.clear();
  try {
    FChildren = make();
  } catch (...) {
    FFailedChildren = std::move(make);
    throw;
  }
}
