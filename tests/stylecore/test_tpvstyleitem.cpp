#include <gtest/gtest.h>

#include <stdexcept>

#include "tpvstyleitem.h"

namespace {

TpvStyleItem::ImageList imagesNamed(std::initializer_list<const char*> names)
{
  TpvStyleItem made;
  for (const char* name : names)
    made.AddImage(QString::fromLatin1(name), false);
  return made.TakeChildren();
}

}  // namespace

// Children set for later are made once, by the first use of any accessor,
// and an image added after them comes last.
TEST(StyleItemChildren, LaterChildrenAreMadeOnceOnFirstUse)
{
  const auto firstUse = {
    +[](TpvStyleItem& item) { return item.FindImage(u"MASK") != nullptr; },
    +[](TpvStyleItem& item) { return item.Children().size() == 2; },
    +[](TpvStyleItem& item) { return item.AddImage(QStringLiteral("result"), true).ResourceName == "result"; },
  };
  for (const auto& use : firstUse) {
    TpvStyleItem item;
    item.AddImage(QStringLiteral("replaced"), false);
    int made = 0;
    item.SetChildrenLater([&made] {
      ++made;
      return imagesNamed({"texture", "mask"});
    });
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(use(item));
    EXPECT_EQ(made, 1);
    item.AddImage(QStringLiteral("last"), true);
    ASSERT_GE(item.Children().size(), 3u);
    EXPECT_EQ(item.Children()[0]->ResourceName, "texture");
    EXPECT_EQ(item.Children()[1]->ResourceName, "mask");
    EXPECT_EQ(item.FindImage(u"replaced"), nullptr);
    EXPECT_EQ(item.Children().back()->ResourceName, "last");
    EXPECT_EQ(made, 1);
  }
}

// A failure to make them reaches the first use only: later uses find no
// children and raise nothing, and the item can take new ones. MakeChildren
// tries once more, raising a failure again, until make succeeds.
TEST(StyleItemChildren, FailureReachesTheFirstUseAndMakeChildrenTriesAgain)
{
  TpvStyleItem item;
  int failuresLeft = 2;
  item.SetChildrenLater([&failuresLeft]() -> TpvStyleItem::ImageList {
    if (failuresLeft > 0) {
      --failuresLeft;
      throw std::runtime_error("no memory");
    }
    return imagesNamed({"texture", "mask"});
  });
  EXPECT_THROW(item.FindImage(u"texture"), std::runtime_error);
  EXPECT_NO_THROW(item.FindImage(u"texture"));
  EXPECT_TRUE(item.Children().empty());
  item.AddImage(QStringLiteral("result"), true);
  EXPECT_NE(item.FindImage(u"result"), nullptr);

  EXPECT_THROW(item.MakeChildren(), std::runtime_error);
  EXPECT_TRUE(item.Children().empty());
  EXPECT_NO_THROW(item.Children());

  item.MakeChildren();
  ASSERT_EQ(item.Children().size(), 2u);
  EXPECT_NE(item.FindImage(u"mask"), nullptr);
  EXPECT_EQ(failuresLeft, 0);
  item.MakeChildren();  // made: nothing more to do
  EXPECT_EQ(item.Children().size(), 2u);
}

// Children set anew after a failure are made by their own make; MakeChildren
// on an item without later children changes nothing.
TEST(StyleItemChildren, NewLaterChildrenReplaceAFailedMake)
{
  TpvStyleItem item;
  item.SetChildrenLater([]() -> TpvStyleItem::ImageList { throw std::runtime_error("no memory"); });
  EXPECT_THROW(item.Children(), std::runtime_error);
  item.SetChildrenLater([] { return imagesNamed({"style"}); });
  item.MakeChildren();
  ASSERT_EQ(item.Children().size(), 1u);
  EXPECT_EQ(item.Children()[0]->ResourceName, "style");

  TpvStyleItem plain;
  plain.AddImage(QStringLiteral("top"), false);
  plain.MakeChildren();
  EXPECT_EQ(plain.Children().size(), 1u);
}
