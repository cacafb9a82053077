/*
 * Builds the part that the rule frames share and keeps its widgets in step with one rule. Edit
 * takes the rule and Reload fills the widgets from it; a check box or combo the user changes
 * writes the rule through Change, which runs Reload again and emits RuleEdited. The cell style
 * takes a shorter path: StyleEdited only redraws the preview and passes the news on.
 */
#include "controls/editors/fcxHighlightEditorFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/editors/fcxHighlightPreview.h"
#include "controls/editors/fcxThemeStyleEditor.h"
#include "slice_engine/highlight/fcxGraphicHighlight.h"

TfcxHighlightEditorFrame::TfcxHighlightEditorFrame(QWidget* AParent) : QWidget(AParent) {
  auto* LLayout = new QVBoxLayout(this);
  FCaption = new QLabel(this);
  FCaption->setObjectName("caption");
  FCaption->setWordWrap(true);
  QFont LCaptionFont = FCaption->font();
  LCaptionFont.setBold(true);
  FCaption->setFont(LCaptionFont);
  LLayout->addWidget(FCaption);

  // Stays empty here; a derived frame puts its own widgets in through Body(), so the place is
  // reserved before the common groups are added.
  FBody = new QVBoxLayout;
  LLayout->addLayout(FBody);

  auto* LStyleBox = new QGroupBox(tr("Format of the cells"), this);
  auto* LStyleLayout = new QVBoxLayout(LStyleBox);
  FStyleEditor = new TfcxThemeStyleEditor(LStyleBox);
  LStyleLayout->addWidget(FStyleEditor);
  FStyleBox = LStyleBox;
  LLayout->addWidget(LStyleBox);

  auto* LApplyBox = new QGroupBox(tr("Apply to"), this);
  auto* LApplyLayout = new QHBoxLayout(LApplyBox);
  const char* LNames[] = {"applyToCells", "applyToTotals", "applyToGrandTotal"};
  const QString LCaptions[] = {tr("Cells"), tr("Totals"), tr("Grand totals")};
  // The index doubles as the enum value, here and in Reload, so names and captions must keep the
  // enum's order: box 2 is "Grand totals".
  for (int I = 0; I < 3; ++I) {
    FApplyTo[I] = new QCheckBox(LCaptions[I], LApplyBox);
    FApplyTo[I]->setObjectName(LNames[I]);
    LApplyLayout->addWidget(FApplyTo[I]);
    const auto LWhere = static_cast<TfcxHighlightApplyToEnum>(I);
    connect(FApplyTo[I], &QCheckBox::toggled, this, [this, LWhere](bool AOn) {
      Change([&] {
        TfcxHighlightApplyTo LApplyTo = FRule->ApplyTo();
        if (AOn)
          LApplyTo.Include(LWhere);
        else
          LApplyTo.Exclude(LWhere);
        FRule->SetApplyTo(LApplyTo);
      });
    });
  }
  LApplyLayout->addSpacing(12);
  LApplyLayout->addWidget(new QLabel(tr("Compare along:"), LApplyBox));
  FScanDirection = new QComboBox(LApplyBox);
  FScanDirection->setObjectName("scanDirection");
  FScanDirection->addItems({tr("Automatic"), tr("Rows"), tr("Columns")});
  LApplyLayout->addWidget(FScanDirection);
  LApplyLayout->addStretch();
  connect(FScanDirection, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    Change([&] { FRule->SetScanDirection(static_cast<TfcxHighlightScanDirection>(AIndex)); });
  });
  LLayout->addWidget(LApplyBox);

  LLayout->addWidget(new QLabel(tr("Preview:"), this));
  FPreview = new TfcxHighlightPreview(this);
  FPreview->setObjectName("preview");
  FPreview->setFixedHeight(40);
  LLayout->addWidget(FPreview);
  LLayout->addStretch();

  connect(FStyleEditor, &TfcxThemeStyleEditor::StyleEdited, this, [this] {
    FPreview->update();
    emit RuleEdited();
  });
}

void TfcxHighlightEditorFrame::Edit(TfcxCustomHighlight& ARule) {
  FRule = &ARule;
  Reload();
}

void TfcxHighlightEditorFrame::Reload() {
  if (FRule == nullptr) return;
  // Setting a check box or the combo by code fires the same signals as the user does. While the
  // flag is set Change returns at once, so loading neither writes the rule nor calls Reload again.
  FLoading = true;
  FCaption->setText(QString::fromStdString(FRule->GetCaptionForEditor()));
  for (int I = 0; I < 3; ++I)
    FApplyTo[I]->setChecked(FRule->ApplyTo().Contains(static_cast<TfcxHighlightApplyToEnum>(I)));
  FScanDirection->setCurrentIndex(FRule->ScanDirection());
  auto* LGraphic = dynamic_cast<TfcxGraphicHighlight*>(FRule);
  FStyleBox->setVisible(LGraphic != nullptr && EditsStyle());
  // Without a style to edit the editor gets nullptr, so it does not stay on the style of the rule
  // shown before.
  FStyleEditor->Edit(LGraphic != nullptr && EditsStyle() ? &LGraphic->Style() : nullptr);
  FPreview->SetRule(LGraphic);
  LoadRule(*FRule);
  FLoading = false;
}

// Gives a null image when no rule is set or the rule is not a graphic one.
QImage TfcxHighlightEditorFrame::PreviewImage(QSize ASize) const {
  auto* LGraphic = dynamic_cast<TfcxGraphicHighlight*>(FRule);
  if (LGraphic == nullptr) return {};
  return fcxHighlightExampleImage(*LGraphic, ASize);
}
