// The popup rendered offscreen (kept as /tmp/popup-screenshot.png): each row of the value list
// shows its caption where the view places the row, and a value left without records by another
// field's filter is drawn lighter than the others.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <algorithm>
#include <string>

#include "controls/popup/fcxFieldPopup.h"
#include "controls/popup/fcxFieldValuesModel.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/controls/support/fcxTestSliceLayout.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// The dark pixels of one text: their horizontal extent and the darkest grey.
struct TPopupInk {
  int Left = -1;
  int Right = -1;
  int Darkest = 255;
};

TPopupInk PopupInkIn(const QImage& AImage, const QRect& ARect, int ABackground) {
  TPopupInk LInk;
  for (int Y = ARect.top(); Y <= ARect.bottom(); ++Y)
    for (int X = ARect.left(); X <= ARect.right(); ++X) {
      const int LGrey = qGray(AImage.pixel(X, Y));
      if (LGrey > ABackground - 30) continue;
      LInk.Left = LInk.Left < 0 ? X : std::min(LInk.Left, X);
      LInk.Right = std::max(LInk.Right, X);
      LInk.Darkest = std::min(LInk.Darkest, LGrey);
    }
  return LInk;
}

// Where the view's style puts the text of a row with a check box.
QRect PopupTextRect(const QListView& AList, const QModelIndex& AIndex) {
  QStyleOptionViewItem LOption;
  LOption.initFrom(AList.viewport());
  LOption.rect = AList.visualRect(AIndex);
  LOption.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  LOption.text = AIndex.data().toString();
  LOption.font = AList.font();
  LOption.fontMetrics = QFontMetrics(AList.font());
  return AList.style()->subElementRect(QStyle::SE_ItemViewItemText, &LOption, &AList);
}

TEST(fcxFieldPopupScreenshotTest, TheListShowsTheCaptionsOfItsRows) {
  TfcxSliceTestCube LCube;
  TfcxSlice LSlice;
  fcxLayOutTestSlice(LSlice, LCube.Cube(), {"region"}, {"product"}, {{"qty", "qty", "Qty", af_Sum}},
                     false);
  // Only apple is let through on X: south alone still has records; east and north are greyed.
  TfcxSliceField& LProduct = *LSlice.GetSliceFieldByName("product");
  LProduct.SetUVFilterOfValue(rtl::Variant("pear"), false);
  LProduct.SetUVFilterOfValue(rtl::Variant("plum"), false);
  LSlice.GetSliceFieldByName("region")->SetUVFilterOfValue(rtl::Variant("north"), false);

  TfcxFieldPopup LPopup(LSlice, *LSlice.YAxisContainer()->Fields()[0]);
  LPopup.Popup(QPoint(0, 0));
  QTest::qWait(1);
  const QImage LImage = LPopup.grab().toImage();
  ASSERT_FALSE(LImage.isNull());
  EXPECT_TRUE(LImage.save("/tmp/popup-screenshot.png"));

  auto* LList = LPopup.findChild<QListView*>("values");
  ASSERT_NE(LList, nullptr);
  const QAbstractItemModel& LModel = *LList->model();
  ASSERT_EQ(LModel.rowCount(), 3);
  const QPoint LOrigin = LList->viewport()->mapTo(&LPopup, QPoint(0, 0));
  const int LBackground = qGray(LImage.pixel(LOrigin + QPoint(LList->viewport()->width() - 3, 2)));
  ASSERT_GT(LBackground, 180);
  const QFontMetrics LMetrics(LList->font());
  const char* Captions[] = {"east", "north", "south"};
  int LDarkest[3] = {};
  for (int R = 0; R < 3; ++R) {
    const QModelIndex LIndex = LModel.index(R, 0);
    ASSERT_EQ(LModel.data(LIndex).toString(), Captions[R]);
    const QRect LText = PopupTextRect(*LList, LIndex).translated(LOrigin);
    const TPopupInk LInk = PopupInkIn(LImage, LText.adjusted(0, 1, 0, -1), LBackground);
    ASSERT_GE(LInk.Left, 0) << Captions[R];
    const int LWidth = LInk.Right - LInk.Left + 1;
    EXPECT_NEAR(LWidth, LMetrics.horizontalAdvance(Captions[R]), 4) << Captions[R];
    LDarkest[R] = LInk.Darkest;
  }
  // Unavailable east and north are lighter than available south.
  EXPECT_GT(LDarkest[0], LDarkest[2] + 40);
  EXPECT_GT(LDarkest[1], LDarkest[2] + 40);
}

}  // namespace
