/*
 * Lets the user add, delete, reorder and edit highlight rules on a private copy, which goes back
 * to the caller's collection only on OK. The chosen row of the list decides which rule the frame
 * on the right edits, and the frame's RuleEdited refreshes that row. A change to the set of rules
 * rebuilds the list with its signals blocked, so FillList must be followed by SetCurrentRule to
 * bring frame and buttons up to date. The frame holds a plain pointer to its rule and has to go
 * before that rule does.
 */
#include "controls/editors/fcxHighlightsEditorDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/editors/fcxHighlightEditorFrame.h"
#include "controls/editors/fcxHighlightPreview.h"
#include "controls/paint/fcxQtIconList.h"
#include "slice_engine/highlight/fcxContinuousHighlight.h"
#include "slice_engine/highlight/fcxRegisteredHighlights.h"
#include "slice_engine/measure/fcxMeasureField.h"

namespace {

// Serves both as the list's icon size and as the size the samples are drawn at, so the two agree.
constexpr QSize CRuleSampleSize(60, 18);

// The copies of the continuous rules draw their icons from the views' list, as the grid does.
void UseHighlightIcons(TfcxCustomHighlight& ARule) {
  // A rule that already has an image list keeps it; other rule classes are left alone.
  if (auto* LContinuous = dynamic_cast<TfcxContinuousHighlight*>(&ARule))
    if (LContinuous->ImageList() == nullptr)
      LContinuous->SetImageList(&TfcxQtIconList::HighlightIcons());
}

}  // namespace

TfcxHighlightsEditorDialog::TfcxHighlightsEditorDialog(TfcxCustomHighlights& AHighlights,
                                                       QWidget* AParent)
    : QDialog(AParent),
      FHighlights(AHighlights),
      FCopy(std::make_unique<TfcxCustomHighlights>(nullptr)) {
  // Has to come before the first ShowFrame, which finds the frame classes in the registry.
  fcxRegisterHighlightEditors();
  if (const TfcxMeasureField* LMeasure = FHighlights.Measure())
    setWindowTitle(tr("Highlight rules of %1").arg(QString::fromStdString(LMeasure->Caption())));
  else
    setWindowTitle(tr("Highlight rules"));
  FCopy->Assign(FHighlights);
  for (int I = 0; I < FCopy->Count(); ++I) UseHighlightIcons(FCopy->Items(I));

  auto* LLayout = new QVBoxLayout(this);
  auto* LMain = new QHBoxLayout;
  LLayout->addLayout(LMain, 1);

  auto* LLeft = new QVBoxLayout;
  LLeft->addWidget(new QLabel(tr("Rules, in the order they apply:"), this));
  FList = new QListWidget(this);
  FList->setObjectName("rules");
  FList->setIconSize(CRuleSampleSize);
  FList->setMinimumWidth(260);
  LLeft->addWidget(FList, 1);
  auto* LButtons = new QHBoxLayout;
  auto LButton = [this, LButtons](const char* AName, const QString& AText) {
    auto* LResult = new QToolButton(this);
    LResult->setObjectName(AName);
    LResult->setText(AText);
    LResult->setToolButtonStyle(Qt::ToolButtonTextOnly);
    LButtons->addWidget(LResult);
    return LResult;
  };
  FAdd = LButton("add", tr("Add"));
  FAdd->setPopupMode(QToolButton::InstantPopup);
  FDelete = LButton("delete", tr("Delete"));
  FUp = LButton("up", tr("Up"));
  FDown = LButton("down", tr("Down"));
  LButtons->addStretch();
  LLeft->addLayout(LButtons);
  LMain->addLayout(LLeft);

  // The add menu offers the registered classes in the registry's order, by their captions.
  auto* LAddMenu = new QMenu(FAdd);
  const TfcxRegisteredHighlights& LRegistry = fcxRegisteredHighlights();
  for (int I = 0; I < LRegistry.Count(); ++I) {
    const TfcxHighlightClass LClass = LRegistry.Items(I).ClassType;
    // Made only to ask for its caption, and gone at the end of this pass.
    const std::unique_ptr<TfcxCustomHighlight> LSample = LClass->Create(nullptr);
    QAction* LAction = LAddMenu->addAction(QString::fromStdString(LSample->GetCaptionForEditor()));
    LAction->setData(QString::fromUtf8(LClass->Name.data(), LClass->Name.size()));
    // The action keeps its own copy of the name, which AddRule later looks the class up by.
    const std::string LName(LClass->Name);
    connect(LAction, &QAction::triggered, this, [this, LName] { AddRule(LName); });
  }
  FAdd->setMenu(LAddMenu);

  auto* LScroll = new QScrollArea(this);
  LScroll->setWidgetResizable(true);
  LScroll->setFrameShape(QFrame::NoFrame);
  auto* LFrameHost = new QWidget(LScroll);
  FFrameArea = new QVBoxLayout(LFrameHost);
  FFrameArea->setContentsMargins(0, 0, 0, 0);
  FNoRule = new QLabel(tr("No rule chosen. Add a rule, or choose one of the list."), LFrameHost);
  FNoRule->setAlignment(Qt::AlignCenter);
  FNoRule->setEnabled(false);
  FFrameArea->addWidget(FNoRule);
  LScroll->setWidget(LFrameHost);
  LScroll->setMinimumWidth(520);
  LMain->addWidget(LScroll, 1);

  auto* LBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(LBox, &QDialogButtonBox::accepted, this, &TfcxHighlightsEditorDialog::accept);
  connect(LBox, &QDialogButtonBox::rejected, this, &TfcxHighlightsEditorDialog::reject);
  LLayout->addWidget(LBox);

  // Connected before the first SetCurrentRule below, since the frame of row 0 is shown through
  // this signal.
  connect(FList, &QListWidget::currentRowChanged, this, [this] {
    ShowFrame();
    UpdateButtons();
  });
  connect(FDelete, &QToolButton::clicked, this, [this] { DeleteRule(); });
  connect(FUp, &QToolButton::clicked, this, [this] { MoveRule(-1); });
  connect(FDown, &QToolButton::clicked, this, [this] { MoveRule(1); });

  FillList();
  SetCurrentRule(FCopy->Count() > 0 ? 0 : -1);
  resize(900, 600);
}

// FFrame, a member, is deleted before the base class deletes the child widgets. A deleted widget
// leaves its parent, so the frame is not deleted twice.
TfcxHighlightsEditorDialog::~TfcxHighlightsEditorDialog() = default;

int TfcxHighlightsEditorDialog::CurrentRule() const { return FList->currentRow(); }

void TfcxHighlightsEditorDialog::SetCurrentRule(int AIndex) {
  // A real change of row fires currentRowChanged, whose handler shows the frame and updates the
  // buttons; doing it here too would build the frame twice. With an empty list the row is already
  // -1, no signal comes, and the calls below do the work.
  if (FList->currentRow() != AIndex) {
    FList->setCurrentRow(AIndex);
    return;
  }
  // The same row after a rebuild of the list: its rule may be another one.
  ShowFrame();
  UpdateButtons();
}

void TfcxHighlightsEditorDialog::AddRule(std::string_view AClassName) {
  TfcxCustomHighlight& LRule = FCopy->AddByName(AClassName);
  UseHighlightIcons(LRule);
  // A new graphic rule starts visible: a light red fill with dark red text, the usual mark.
  if (auto* LGraphic = dynamic_cast<TfcxGraphicHighlight*>(&LRule);
      LGraphic != nullptr && dynamic_cast<TfcxContinuousHighlight*>(&LRule) == nullptr) {
    // Continuous rules are left out above: they draw by scale, bar or icons, and their frame
    // offers no style editor.
    LGraphic->Style().SetFillColor(fcxRGB(255, 199, 206));
    LGraphic->Style().SetTextColor(fcxRGB(156, 0, 6));
  }
  FillList();
  SetCurrentRule(FCopy->Count() - 1);
}

void TfcxHighlightsEditorDialog::DeleteRule() {
  const int LIndex = CurrentRule();
  if (LIndex < 0) return;
  // The frame points at the rule about to be deleted, so it goes first.
  FFrame.reset();
  FCopy->Delete(LIndex);
  FillList();
  // The next rule moves up into the same row. Deleting row 2 of three gives min(2, 1) = 1, the new
  // last rule; deleting the only one gives -1, no choice.
  SetCurrentRule(std::min(LIndex, FCopy->Count() - 1));
}

void TfcxHighlightsEditorDialog::MoveRule(int ADelta) {
  const int LFrom = CurrentRule(), LTo = LFrom + ADelta;
  if (LFrom < 0 || LTo < 0 || LTo >= FCopy->Count()) return;
  // The collection has no move: the copy is rebuilt in the new order.
  auto LOrdered = std::make_unique<TfcxCustomHighlights>(nullptr);
  for (int I = 0; I < FCopy->Count(); ++I) {
    // Swaps the two places, which equals a move because ADelta is -1 or 1. Moving row 2 up, from 2
    // to 1, place 1 reads rule 2, place 2 reads rule 1 and the others read their own.
    const int LSource = I == LTo ? LFrom : (I == LFrom ? LTo : I);
    const TfcxCustomHighlight& LRule = FCopy->Items(LSource);
    LOrdered->Add(LRule.ClassType()).Assign(LRule);
  }
  // Replacing the copy destroys the old rules, one of which the frame still points at.
  FFrame.reset();
  FCopy = std::move(LOrdered);
  FillList();
  SetCurrentRule(LTo);
}

void TfcxHighlightsEditorDialog::accept() {
  // Cancel goes through reject instead, which leaves FHighlights as it was.
  FHighlights.Assign(*FCopy);
  QDialog::accept();
}

void TfcxHighlightsEditorDialog::FillList() {
  // Clearing and refilling may change the current row; unblocked, that would run ShowFrame on a
  // half-built list.
  const QSignalBlocker LBlock(FList);
  FList->clear();
  for (int I = 0; I < FCopy->Count(); ++I) {
    FList->addItem(QString());
    UpdateListItem(I);
  }
}

void TfcxHighlightsEditorDialog::UpdateListItem(int AIndex) {
  TfcxCustomHighlight& LRule = FCopy->Items(AIndex);
  QListWidgetItem* LItem = FList->item(AIndex);
  QString LText = QString::fromStdString(LRule.AsString());
  // A rule without a text of its own is listed by its class caption.
  if (LText.isEmpty()) LText = QString::fromStdString(LRule.GetCaptionForEditor());
  LItem->setText(LText);
  if (auto* LGraphic = dynamic_cast<TfcxGraphicHighlight*>(&LRule))
    LItem->setIcon(QPixmap::fromImage(fcxHighlightExampleImage(*LGraphic, CRuleSampleSize)));
}

void TfcxHighlightsEditorDialog::ShowFrame() {
  FFrame.reset();
  const int LIndex = CurrentRule();
  // The hint shows only when no row is chosen; a rule whose class has no frame leaves the area
  // empty.
  FNoRule->setVisible(LIndex < 0);
  if (LIndex < 0) return;
  TfcxCustomHighlight& LRule = FCopy->Items(LIndex);
  FFrame = fcxCreateHighlightEditor(LRule.ClassType());
  if (!FFrame) return;
  FFrame->Edit(LRule);
  // The layout makes the frame a child of the host widget, yet FFrame still owns it and deletes it
  // at the next reset.
  FFrameArea->addWidget(FFrame.get());
  connect(FFrame.get(), &TfcxHighlightEditorFrame::RuleEdited, this,
          [this, LIndex] { UpdateListItem(LIndex); });
}

void TfcxHighlightsEditorDialog::UpdateButtons() {
  const int LIndex = CurrentRule();
  FDelete->setEnabled(LIndex >= 0);
  FUp->setEnabled(LIndex > 0);
  // With three rules, row 2 gives 3 < 3, so the last rule cannot go down; with no row chosen all
  // three buttons are off.
  FDown->setEnabled(LIndex >= 0 && LIndex + 1 < FCopy->Count());
}
