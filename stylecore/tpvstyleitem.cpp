#include "tpvstyleitem.h"

#include <algorithm>

namespace {

char16_t asciiLower(char16_t c)
{
  return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

}  // namespace

bool SameResourceName(QStringView a, QStringView b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
           return asciiLower(x.unicode()) == asciiLower(y.unicode());
         });
}

TpvImage& TpvStyleItem::AddImage(const QString& resourceName, bool visible)
{
  auto image = std::make_unique<TpvImage>();
  image->ResourceName = resourceName;
  image->Visible = visible;
  FChildren.push_back(std::move(image));
  return *FChildren.back();
}

TpvImage* TpvStyleItem::FindImage(QStringView resourceName) const
{
  for (const auto& child : FChildren)
    if (SameResourceName(child->ResourceName, resourceName))
      return child.get();
  return nullptr;
}
