// A button that shows and picks one colour (TColor): a drop-down of swatches, an optional
// "no colour" entry (clNone, with a caption of the caller's choice) and the system colour dialog
// for any other colour.
#pragma once

#include <QString>
#include <QToolButton>

#include "slice_engine/highlight/fcxColor.h"

class TfcxColorButton : public QToolButton {
  Q_OBJECT

 public:
  // ANoneCaption empty: clNone is not offered.
  explicit TfcxColorButton(QWidget* AParent = nullptr, const QString& ANoneCaption = {});

  TColor Color() const { return FColor; }
  // Shows AColor; no signal.
  void SetColor(TColor AColor);
  // What a pick by the user does: shows AColor and signals when it differs.
  void ChooseColor(TColor AColor);

 signals:
  void ColorChosen(TColor AColor);

 private:
  void UpdateIcon();

  TColor FColor = clNone;
  QString FNoneCaption;
};
