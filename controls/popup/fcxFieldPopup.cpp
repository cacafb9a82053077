/*
 * Builds a popup that edits one field's filter and, for a field on the X or Y axis, its sort order
 * and Top N rule. The constructor finds the field's region and lays the sections out from top to
 * bottom; edits then gather in the widgets and the values model. Accept carries them to the slice
 * inside one slice update, while Reject just closes. A listener on the slice closes the popup when
 * the slice changes or dies under it; FApplying masks the alerts of the popup's own changes, and
 * FDetached keeps the closing popup from writing to a field that may be gone.
 */
#include "controls/popup/fcxFieldPopup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSizeGrip>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <initializer_list>
#include <stdexcept>

#include "controls/popup/fcxFieldValuesModel.h"
#include "cube_store/component/fcxAlerts.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/filter/fcxRange.h"
#include "platform/base/rtlComponent.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxTopNProcessor.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// The narrowest popup that still shows its sort and Top N rows whole.
constexpr int PopupMinimumWidth = 300;
// What the Top N count starts at for a field without a rule.
constexpr int PopupDefaultTopCount = 10;

// Finds the field by pointer, not by name, so the constructor can tell which region holds it. A
// slice without that container counts as not holding the field.
bool PopupHoldsField(const TfcxFieldsContainer* AContainer, const TfcxAxisField* AField) {
  if (AContainer == nullptr) return false;
  const TfcxAxisFields& LFields = AContainer->Fields();
  for (int I = 0; I < LFields.Count(); ++I)
    if (LFields[I] == AField) return true;
  return false;
}

// Draws the members of a group indented under their header, check box included.
class TPopupValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
             const QModelIndex& AIndex) const override {
    // The option arrives const, so the shift is made on a copy. A row moves only when both its
    // group and its value index are 0 or more; with a row height of 20, a left edge at 0 becomes
    // 20, and the check box moves along because it is drawn inside the same rectangle.
    QStyleOptionViewItem LOption(AOption);
    if (AIndex.data(TfcxFieldValuesModel::GroupRole).toInt() >= 0 &&
        AIndex.data(TfcxFieldValuesModel::UVIndexRole).toInt() >= 0)
      LOption.rect.setLeft(LOption.rect.left() + LOption.rect.height());
    QStyledItemDelegate::paint(APainter, LOption, AIndex);
  }
};

// Condition codes of the text tests follow those of the comparisons in the condition box.
constexpr int PopupTextCondition = 100;

// Decides whether the condition box offers comparisons. A type that neither this test nor
// PopupIsText accepts gets no condition row.
bool PopupIsNumber(TfcxDataType AType) {
  switch (AType) {
    case fcdt_Integer:
    case fcdt_Byte:
    case fcdt_Word:
    case fcdt_SmallInteger:
    case fcdt_LargeInteger:
    case fcdt_Double:
    case fcdt_BCD:
    case fcdt_Currency:
    case fcdt_Single:
    case fcdt_ShortInteger:
      return true;
    default:
      return false;
  }
}

bool PopupIsText(TfcxDataType AType) { return AType == fcdt_String || AType == fcdt_WideString; }

// A number as the user's locale writes it, or in the C form.
bool PopupReadNumber(const QString& AText, double& AValue) {
  bool LOk = false;
  // The locale's reading wins over the C form. Under a German locale "1,5" gives 1.5 and "1.234"
  // gives 1234, because the dot groups thousands there; the C form is tried only for text the
  // locale refuses. Empty text fails both ways and returns false.
  AValue = QLocale().toDouble(AText.trimmed(), &LOk);
  if (!LOk) AValue = QLocale::c().toDouble(AText.trimmed(), &LOk);
  return LOk;
}

// Called while the delegating constructor's arguments are worked out, so an unbound field throws
// before any widget exists. The popup keeps a reference to the slice field, which cannot stand for
// a missing one.
TfcxSliceField& PopupBoundSliceField(TfcxAxisField& AField) {
  TfcxSliceField* LField = AField.SliceField();
  if (LField == nullptr) throw std::invalid_argument("TfcxFieldPopup: the region field is unbound");
  return *LField;
}

}  // namespace

// The popup's ear on its slice: every slice alert and the slice's destruction reach the popup.
class TfcxFieldPopupListener : public rtl::TComponent {
 public:
  // Registers with the slice at once, so AOnChange must be callable from here until the listener
  // is destroyed.
  TfcxFieldPopupListener(TfcxSlice& ASlice, std::function<void()> AOnChange)
      : FSlice(&ASlice), FOnChange(std::move(AOnChange)) {
    FSlice->ListnersManager().AddListner(this);
  }
  // FSlice is null here when the slice went first; then there is no listener list left to leave.
  ~TfcxFieldPopupListener() override {
    if (FSlice != nullptr) FSlice->ListnersManager().RemoveListner(this);
    Destroying();
  }

  // Reacts only to an action that carries a slice change alert. Anything else returns false, which
  // marks it as not handled.
  bool ExecuteAction(rtl::TBasicAction* AAction) override {
    auto* LAction = dynamic_cast<TfcxAction*>(AAction);
    if (LAction == nullptr ||
        dynamic_cast<TfcxSliceChangeAlert*>(LAction->ChangeAlert()) == nullptr)
      return false;
    FOnChange();
    return true;
  }

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override {
    rtl::TComponent::Notification(AComponent, AOperation);
    // The base class has already done its own bookkeeping for AComponent. Removals of components
    // other than the slice do not concern the popup.
    if (AOperation != rtl::TOperation::opRemove || AComponent != FSlice) return;
    // A slice in its destruction is not asked to let its listener go.
    FSlice = nullptr;
    FOnChange();
  }

 private:
  TfcxSlice* FSlice;
  std::function<void()> FOnChange;
};

TfcxFieldPopup::TfcxFieldPopup(TfcxSlice& ASlice, TfcxAxisField& AField, QWidget* AParent)
    : TfcxFieldPopup(ASlice, PopupBoundSliceField(AField), &AField, AParent) {}

TfcxFieldPopup::TfcxFieldPopup(TfcxSlice& ASlice, TfcxSliceField& AField, QWidget* AParent)
    : TfcxFieldPopup(ASlice, AField, nullptr, AParent) {}

TfcxFieldPopup::TfcxFieldPopup(TfcxSlice& ASlice, TfcxSliceField& ASliceField,
                               TfcxAxisField* AAxisField, QWidget* AParent)
    : QFrame(AParent, Qt::Popup), FSlice(ASlice), FSliceField(ASliceField), FAxisField(AAxisField) {
  setFrameShape(QFrame::StyledPanel);
  setObjectName(QStringLiteral("fieldPopup"));
  // FAxis stays null for a page field, for a field given as a bare slice field, and for one found
  // in no region. That null is what later leaves out the sort and Top N sections and skips their
  // part in Accept.
  if (FAxisField != nullptr) {
    if (PopupHoldsField(FSlice.XAxisContainer(), FAxisField))
      FAxis = FSlice.XAxisContainer();
    else if (PopupHoldsField(FSlice.YAxisContainer(), FAxisField))
      FAxis = FSlice.YAxisContainer();
    else
      FIsPageField = PopupHoldsField(FSlice.PageContainer(), FAxisField);
  }
  // The Build methods append to layout(), so it must exist before they run, and the order of their
  // calls is the order of the sections on screen.
  auto* LLayout = new QVBoxLayout(this);
  LLayout->setContentsMargins(6, 6, 6, 6);
  LLayout->setSpacing(4);
  auto* LTitle = new QLabel(
      QString::fromStdString(FAxisField != nullptr ? FAxisField->Caption() : FSliceField.Caption()),
      this);
  QFont LTitleFont = LTitle->font();
  LTitleFont.setBold(true);
  LTitle->setFont(LTitleFont);
  LLayout->addWidget(LTitle);
  if (FAxis != nullptr) {
    BuildSorting();
    BuildTopN();
  }
  BuildValueList();
  setMinimumWidth(PopupMinimumWidth);
  // Alerts raised while Accept is applying come from the popup's own changes and must not close
  // it; otherwise an error during the apply could no longer be shown. Any other alert means that
  // the values and settings on display may be out of date.
  FListener = std::make_unique<TfcxFieldPopupListener>(FSlice, [this] {
    if (!FApplying) Detach();
  });
}

void TfcxFieldPopup::Detach() {
  // Must be set before close(), because closing runs hideEvent, which writes to the slice field
  // unless this flag is set. After the slice's destruction that field may no longer exist.
  FDetached = true;
  close();
}

// Defined here because destroying the listener needs its complete type, which this source file
// holds.
TfcxFieldPopup::~TfcxFieldPopup() = default;

// Needs FAxis, and so FAxisField as well: an axis is only found by way of the field.
void TfcxFieldPopup::BuildSorting() {
  auto* LBox = new QGroupBox(tr("Sort"), this);
  LBox->setObjectName(QStringLiteral("sort"));
  auto* LColumn = new QVBoxLayout(LBox);
  LColumn->setContentsMargins(6, 4, 6, 4);
  auto* LDirection = new QHBoxLayout;
  FAscending = new QRadioButton(tr("Ascending"), LBox);
  FAscending->setObjectName(QStringLiteral("sortAscending"));
  FDescending = new QRadioButton(tr("Descending"), LBox);
  FDescending->setObjectName(QStringLiteral("sortDescending"));
  (FAxisField->SortDirection() == fcsd_Desc ? FDescending : FAscending)->setChecked(true);
  LDirection->addWidget(FAscending);
  LDirection->addWidget(FDescending);
  LDirection->addStretch();
  LColumn->addLayout(LDirection);

  auto* LBy = new QHBoxLayout;
  LBy->addWidget(new QLabel(tr("By"), LBox));
  // Item 0 sorts by the field's own values and item M + 1 by measure M. ApplySorting undoes this
  // shift, so the two must change together.
  FSortBy = new QComboBox(LBox);
  FSortBy->setObjectName(QStringLiteral("sortBy"));
  FSortBy->addItem(tr("Field values"));
  const TfcxMeasuresContainer* LMeasures = FSlice.MeasuresContainer();
  for (int M = 0; M < LMeasures->Count(); ++M)
    FSortBy->addItem(QString::fromStdString(LMeasures->GetMeasure(M)->Caption()));
  // The measure sort is a setting of the whole axis: it orders every level of it.
  FSortBy->setToolTip(tr("Sorting by a measure orders every field of this axis"));
  // Index 0 is the grand total and index 1 the selected line. The empty text of the second item is
  // filled in by UpdateSortLine.
  FSortLine = new QComboBox(LBox);
  FSortLine->setObjectName(QStringLiteral("sortLine"));
  FSortLine->addItem(tr("Grand total"));
  FSortLine->addItem(QString());
  LBy->addWidget(FSortBy, 1);
  LBy->addWidget(FSortLine, 1);
  LColumn->addLayout(LBy);
  LColumn->setSpacing(2);
  layout()->addWidget(LBox);

  // The sort type belongs to this axis, but the measure and line it sorts by are kept on the
  // opposite one. Measure 2 there selects item 3 here; a measure index out of range leaves the box
  // on the field values.
  const TfcxTypeSortAxis LType = FAxis->DefaultTypeSort();
  const int LMeasure = OtherAxis()->SelectedMeasureIndex();
  if (LType != md_tsa_ByAxisValue && LMeasure >= 0 && LMeasure < LMeasures->Count())
    FSortBy->setCurrentIndex(LMeasure + 1);
  FSortLine->setCurrentIndex(LType == md_tsa_BySelected ? 1 : 0);
  // The box is not connected yet while its start value is set, so the first refresh is made by
  // hand.
  UpdateSortLine();
  connect(FSortBy, &QComboBox::currentIndexChanged, this, [this] { UpdateSortLine(); });
}

void TfcxFieldPopup::BuildTopN() {
  FTopN = new QGroupBox(tr("Top N"), this);
  FTopN->setObjectName(QStringLiteral("topN"));
  FTopN->setCheckable(true);
  auto* LBox = new QVBoxLayout(FTopN);
  LBox->setContentsMargins(6, 4, 6, 4);
  LBox->setSpacing(2);
  auto* LRow = new QHBoxLayout;
  FTopCount = new QSpinBox(FTopN);
  FTopCount->setObjectName(QStringLiteral("topCount"));
  // The minimum of 1 keeps a rule made here from having a count of 0, which the start value below
  // treats as no count set.
  FTopCount->setRange(1, 1000000);
  LRow->addWidget(FTopCount);
  LRow->addWidget(new QLabel(tr("by"), FTopN));
  FTopMeasure = new QComboBox(FTopN);
  FTopMeasure->setObjectName(QStringLiteral("topMeasure"));
  const TfcxMeasuresContainer* LMeasures = FSlice.MeasuresContainer();
  for (int M = 0; M < LMeasures->Count(); ++M)
    FTopMeasure->addItem(QString::fromStdString(LMeasures->GetMeasure(M)->Caption()));
  LRow->addWidget(FTopMeasure, 1);
  LBox->addLayout(LRow);
  FTopBottom = new QCheckBox(tr("Smallest instead of largest"), FTopN);
  FTopBottom->setObjectName(QStringLiteral("topBottom"));
  LBox->addWidget(FTopBottom);
  FTopOthers = new QCheckBox(tr("Gather the rest in \"Other\""), FTopN);
  FTopOthers->setObjectName(QStringLiteral("topOthers"));
  FTopOthers->setToolTip(tr("Off: the rest is removed from the slice"));
  LBox->addWidget(FTopOthers);
  layout()->addWidget(FTopN);

  // The controls are filled from the rule even when it is inactive, so switching it on again
  // offers its former settings. A count of 0 shows as PopupDefaultTopCount.
  const TfcxTopNProcessor& LRule = *FAxisField->TopNProcessor();
  FTopN->setChecked(LRule.Active());
  FTopCount->setValue(LRule.TopCount() > 0 ? LRule.TopCount() : PopupDefaultTopCount);
  // Measures are matched by pointer. When the rule has no measure, or one that is not in the
  // container, the first measure is offered.
  int LMeasure = 0;
  for (int M = 0; M < LMeasures->Count(); ++M)
    if (LMeasures->GetMeasure(M) == LRule.Measure()) LMeasure = M;
  FTopMeasure->setCurrentIndex(LMeasure);
  FTopBottom->setChecked(LRule.TopType() == ttMin);
  FTopOthers->setChecked(LRule.CreateOthers());
  // A rule ranks by a measure: without one there is nothing to offer.
  FTopN->setEnabled(LMeasures->Count() > 0);
}

void TfcxFieldPopup::BuildValueList() {
  // The model comes first: BuildCondition below ends in UpdateCondition, which asks the model
  // whether it is in single value mode.
  FModel = new TfcxFieldValuesModel(FSliceField, this);
  FSearch = new QLineEdit(this);
  FSearch->setObjectName(QStringLiteral("search"));
  FSearch->setPlaceholderText(tr("Search"));
  FSearch->setClearButtonEnabled(true);
  layout()->addWidget(FSearch);

  BuildCondition();

  auto* LOptions = new QHBoxLayout;
  FOnlyAvailable = new QCheckBox(tr("Only available values"), this);
  FOnlyAvailable->setObjectName(QStringLiteral("onlyAvailable"));
  FOnlyAvailable->setToolTip(tr("Hide the values that the other fields' filters leave empty"));
  // The toggled signal is connected further down, so the start state has to be handed to the model
  // explicitly.
  FOnlyAvailable->setChecked(FSliceField.PopupShowAvailable());
  FModel->SetOnlyAvailable(FOnlyAvailable->isChecked());
  LOptions->addWidget(FOnlyAvailable);
  // Page fields can always choose this mode. Another field gets the box only when it is already in
  // the mode, so that the user has a way out of it.
  if (FIsPageField || FModel->SingleValue()) {
    FSingleValue = new QCheckBox(tr("Single value"), this);
    FSingleValue->setObjectName(QStringLiteral("singleValue"));
    FSingleValue->setChecked(FModel->SingleValue());
    LOptions->addWidget(FSingleValue);
  }
  LOptions->addStretch();
  // QLayout itself has no addLayout, hence the cast to the type the constructor created.
  qobject_cast<QVBoxLayout*>(layout())->addLayout(LOptions);

  FList = new QListView(this);
  FList->setObjectName(QStringLiteral("values"));
  FList->setModel(FModel);
  // A view does not take ownership of its delegate; the parent is what deletes it.
  FList->setItemDelegate(new TPopupValueDelegate(FList));
  // Rows of one height let the view place any row without measuring the others.
  FList->setUniformItemSizes(true);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setMinimumHeight(160);
  // The list and the edit boxes handle keys themselves, so the popup has to see Space, Return and
  // Down before they do.
  FList->installEventFilter(this);
  FSearch->installEventFilter(this);
  layout()->addWidget(FList);

  auto* LCommands = new QHBoxLayout;
  auto AddCommand = [&](const char* AName, const QString& AText, const QString& ATip) {
    auto* LButton = new QToolButton(this);
    LButton->setObjectName(QString::fromLatin1(AName));
    LButton->setText(AText);
    LButton->setToolTip(ATip);
    LButton->setAutoRaise(true);
    LCommands->addWidget(LButton);
    return LButton;
  };
  QToolButton* LAll = AddCommand("selectAll", tr("All"), tr("Check the values shown"));
  QToolButton* LNone = AddCommand("selectNone", tr("None"), tr("Uncheck the values shown"));
  QToolButton* LInvert = AddCommand("invert", tr("Invert"), tr("Invert the values shown"));
  LCommands->addStretch();
  FCount = new QLabel(this);
  FCount->setObjectName(QStringLiteral("count"));
  LCommands->addWidget(FCount);
  qobject_cast<QVBoxLayout*>(layout())->addLayout(LCommands);

  FError = new QLabel(this);
  FError->setObjectName(QStringLiteral("error"));
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: #b00020"));
  FError->hide();
  layout()->addWidget(FError);

  auto* LButtons = new QHBoxLayout;
  LButtons->addStretch();
  FOk = new QPushButton(tr("OK"), this);
  FOk->setObjectName(QStringLiteral("ok"));
  FOk->setDefault(true);
  auto* LCancel = new QPushButton(tr("Cancel"), this);
  LCancel->setObjectName(QStringLiteral("cancel"));
  LButtons->addWidget(FOk);
  LButtons->addWidget(LCancel);
  LButtons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
  qobject_cast<QVBoxLayout*>(layout())->addLayout(LButtons);

  connect(FSearch, &QLineEdit::textChanged, FModel, &TfcxFieldValuesModel::SetSearchText);
  connect(FOnlyAvailable, &QCheckBox::toggled, FModel, &TfcxFieldValuesModel::SetOnlyAvailable);
  if (FSingleValue != nullptr) {
    // The buttons are captured by value because the handler outlives this function's local
    // variables. The mode goes to the model first, since UpdateCondition reads it back from there
    // to decide on the Check button.
    connect(FSingleValue, &QCheckBox::toggled, this, [this, LAll, LNone, LInvert](bool AOn) {
      FModel->SetSingleValue(AOn);
      if (FCondition != nullptr) UpdateCondition();
      for (QToolButton* LButton : {LAll, LNone, LInvert}) LButton->setEnabled(!AOn);
    });
    // Setting the box above sent no signal to the handler, so the buttons get their first state
    // here.
    for (QToolButton* LButton : {LAll, LNone, LInvert}) LButton->setEnabled(!FModel->SingleValue());
  }
  connect(FList, &QListView::clicked, this,
          [this](const QModelIndex& AIndex) { FModel->ToggleRow(AIndex.row()); });
  connect(LAll, &QToolButton::clicked, FModel, [this] { FModel->SetVisibleChecked(true); });
  connect(LNone, &QToolButton::clicked, FModel, [this] { FModel->SetVisibleChecked(false); });
  connect(LInvert, &QToolButton::clicked, FModel, &TfcxFieldValuesModel::InvertVisible);
  // The count also decides whether OK is enabled, so it has to follow both single checks and whole
  // resets of the model.
  connect(FModel, &TfcxFieldValuesModel::CheckedChanged, this, &TfcxFieldPopup::UpdateCount);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TfcxFieldPopup::UpdateCount);
  connect(FOk, &QPushButton::clicked, this, &TfcxFieldPopup::Accept);
  connect(LCancel, &QPushButton::clicked, this, &TfcxFieldPopup::Reject);
  // Runs after the single value code so that its disabling is the last word. Turning off the
  // condition box is enough for its row: the box stays on code -1, which keeps the value field and
  // the Check button off.
  if (!FSliceField.UVFilterSupport()) {
    // The field's values may not be filtered: the list only shows them.
    for (QWidget* LWidget : std::initializer_list<QWidget*>{FList, LAll, LNone, LInvert})
      LWidget->setEnabled(false);
    if (FSingleValue != nullptr) FSingleValue->setEnabled(false);
    if (FCondition != nullptr) FCondition->setEnabled(false);
  }
  UpdateCount();
}

void TfcxFieldPopup::BuildCondition() {
  const bool LText = PopupIsText(FSliceField.DataType());
  // Leaves FCondition and the other condition widgets unset; users of FCondition outside this row
  // test it for null first.
  if (!LText && !PopupIsNumber(FSliceField.DataType())) return;
  auto* LRow = new QHBoxLayout;
  FCondition = new QComboBox(this);
  FCondition->setObjectName(QStringLiteral("condition"));
  // The item data is the condition code: -1 for none, the comparison's own value, or
  // PopupTextCondition plus the text test's value. ApplyCondition tells the two kinds apart by the
  // threshold of 100, so comparison values must stay below it.
  FCondition->addItem(tr("Condition"), -1);
  if (LText) {
    FCondition->addItem(tr("Contains"), PopupTextCondition + rtcContains);
    FCondition->addItem(tr("Does not contain"), PopupTextCondition + rtcNotContains);
    FCondition->addItem(tr("Begins with"), PopupTextCondition + rtcStartsWith);
    FCondition->addItem(tr("Ends with"), PopupTextCondition + rtcEndsWith);
  } else {
    FCondition->addItem(tr("Equal to"), rvcEqual);
    FCondition->addItem(tr("Not equal to"), rvcNotEqual);
    FCondition->addItem(tr("Greater than"), rvcGreater);
    FCondition->addItem(tr("At least"), rvcGreaterOrEqual);
    FCondition->addItem(tr("Less than"), rvcLess);
    FCondition->addItem(tr("At most"), rvcLessOrEqual);
    FCondition->addItem(tr("Between"), rvcBetween);
    FCondition->addItem(tr("Not between"), rvcBeyond);
  }
  FConditionValue = new QLineEdit(this);
  FConditionValue->setObjectName(QStringLiteral("conditionValue"));
  FConditionValue2 = new QLineEdit(this);
  FConditionValue2->setObjectName(QStringLiteral("conditionValue2"));
  FConditionValue2->setPlaceholderText(tr("and"));
  FApplyCondition = new QToolButton(this);
  FApplyCondition->setObjectName(QStringLiteral("applyCondition"));
  FApplyCondition->setText(tr("Check"));
  FApplyCondition->setToolTip(tr("Check exactly the values that meet the condition"));
  LRow->addWidget(FCondition, 2);
  LRow->addWidget(FConditionValue, 1);
  LRow->addWidget(FConditionValue2, 1);
  LRow->addWidget(FApplyCondition);
  qobject_cast<QVBoxLayout*>(layout())->addLayout(LRow);
  FConditionValue->installEventFilter(this);
  FConditionValue2->installEventFilter(this);
  connect(FCondition, &QComboBox::currentIndexChanged, this, &TfcxFieldPopup::UpdateCondition);
  connect(FApplyCondition, &QToolButton::clicked, this, &TfcxFieldPopup::ApplyCondition);
  // Brings the row into its start state: no condition chosen, value and Check disabled, the second
  // value hidden.
  UpdateCondition();
}

void TfcxFieldPopup::UpdateCondition() {
  const int LCode = FCondition->currentData().toInt();
  FConditionValue->setEnabled(LCode >= 0);
  // Check may mark several values at once, so it is off in single value mode.
  FApplyCondition->setEnabled(LCode >= 0 && FModel != nullptr && !FModel->SingleValue());
  // Only the two conditions with a pair of bounds need the second value; its text survives being
  // hidden, which is why ApplyCondition looks at it for those two alone.
  FConditionValue2->setVisible(LCode == rvcBetween || LCode == rvcBeyond);
}

void TfcxFieldPopup::ApplyCondition() {
  const int LCode = FCondition->currentData().toInt();
  if (LCode < 0) return;
  // A collection with a single range carries the condition, because that is what the model matches
  // against.
  TfcxRanges LRanges;
  TfcxRange& LRange = LRanges.Add();
  FError->hide();
  if (LCode >= PopupTextCondition) {
    LRange.SetCompareObject(rcoText);
    // Takes the offset off again: a code of 100 + rtcContains becomes rtcContains.
    LRange.SetTextCondition(static_cast<TfcxRangeTextCondition>(LCode - PopupTextCondition));
    LRange.SetText(FConditionValue->text().toStdString());
    LRange.SetIgnoreCase(true);
  } else {
    const bool LRange2 = LCode == rvcBetween || LCode == rvcBeyond;
    double LLow = 0, LHigh = 0;
    // Picks the first box that does not hold a number. The second is read only for a pair of
    // bounds, so leftover text in the hidden box cannot block a plain comparison.
    QLineEdit* LBad = !PopupReadNumber(FConditionValue->text(), LLow) ? FConditionValue
                      : LRange2 && !PopupReadNumber(FConditionValue2->text(), LHigh)
                          ? FConditionValue2
                          : nullptr;
    // Returns before the model is touched, so the check marks stay as they were.
    if (LBad != nullptr) {
      FError->setText(tr("Not a number: \"%1\"").arg(LBad->text()));
      FError->show();
      LBad->setFocus();
      return;
    }
    LRange.SetCompareObject(rcoValue);
    LRange.SetValueCondition(static_cast<TfcxRangeValueCondition>(LCode));
    // Bounds may be typed in either order: 10 and 5 become 5 to 10. A comparison with one value
    // puts it in both bounds, so 7 gives a low and a high of 7.
    LRange.SetLowRange(LRange2 ? std::min(LLow, LHigh) : LLow);
    LRange.SetHighRange(LRange2 ? std::max(LLow, LHigh) : LLow);
  }
  // This changes check marks in the model; the field's filter follows only when the user accepts.
  FModel->CheckMatching(LRanges);
}

void TfcxFieldPopup::UpdateCount() {
  FCount->setText(tr("%1 of %2 selected")
                      .arg(QLocale().toString(FModel->CheckedCount()),
                           QLocale().toString(FModel->ValueCount())));
  FCount->setToolTip(tr("%1 rows shown").arg(QLocale().toString(FModel->VisibleCount())));
  // A filter that lets no value through leaves an empty slice; it is not offered.
  const bool LSomething = FModel->CheckedCount() > 0 || FModel->ValueCount() == 0;
  FOk->setEnabled(LSomething);
  FOk->setToolTip(LSomething ? QString() : tr("Check at least one value"));
}

// The axis across from the field's own, which holds the line and measure for sorting by measure.
// Null when the field is on no axis; its callers run only for axis fields.
TfcxAxisContainer* TfcxFieldPopup::OtherAxis() const {
  if (FAxis == nullptr) return nullptr;
  return FAxis == FSlice.XAxisContainer() ? FSlice.YAxisContainer() : FSlice.XAxisContainer();
}

QString TfcxFieldPopup::SelectedLineCaption() const {
  const TfcxAxisContainer& LOther = *OtherAxis();
  // An axis already sorted by a selected line names the line it stored, which may differ from the
  // slice's present selection. A stored level beyond the last one gives no caption.
  if (FAxis->DefaultTypeSort() == md_tsa_BySelected) {
    if (LOther.SelectedLevelIndex() >= LOther.GetLevelCount()) return {};
    return QString::fromStdString(
        LOther.GetNodeCaption(LOther.SelectedLevelIndex(), LOther.SelectedIndexInLevel()));
  }
  // Otherwise the caption names the line that a new sort would take, the slice's current
  // selection. Columns are ordered by the figures of one row and rows by those of one column, so
  // the X axis looks at the selected row. A cell outside the other axis gives an empty caption.
  const int LCell = FAxis == FSlice.XAxisContainer() ? FSlice.SelectedRow() : FSlice.SelectedCol();
  if (LCell < 0 || LCell >= LOther.CellsCount()) return {};
  return QString::fromStdString(
      LOther.GetNodeCaption(LOther.GetLevelOf(LCell), LOther.GetIndexInLevel(LCell)));
}

void TfcxFieldPopup::UpdateSortLine() {
  const bool LByMeasure = FSortBy->currentIndex() > 0;
  const QString LLine = SelectedLineCaption();
  const QString LWhich =
      FAxis == FSlice.XAxisContainer() ? tr("Selected row") : tr("Selected column");
  // Reads for example "Selected row: Total", or just "Selected row" when there is no caption. The
  // line has no meaning for a sort by field values, so the box is then disabled.
  FSortLine->setItemText(1, LLine.isEmpty() ? LWhich : LWhich + QStringLiteral(": ") + LLine);
  FSortLine->setEnabled(LByMeasure);
}

void TfcxFieldPopup::Popup(const QPoint& AGlobalPos) {
  adjustSize();
  // The width the field kept from its last popup, when the user widened it.
  if (FSliceField.PopupWidth() > width()) resize(FSliceField.PopupWidth(), height());
  QRect LRect(AGlobalPos, size());
  // A point on no screen leaves the popup where it was asked for.
  if (const QScreen* LScreen = QGuiApplication::screenAt(AGlobalPos)) {
    const QRect LArea = LScreen->availableGeometry();
    // Right and bottom come before left and top, so a popup larger than the screen keeps its top
    // left corner in view. On an area spanning 0 to 1919, a popup 300 wide asked for at 1800 ends
    // at 2099 and is moved to begin at 1620.
    if (LRect.right() > LArea.right()) LRect.moveRight(LArea.right());
    if (LRect.bottom() > LArea.bottom()) LRect.moveBottom(LArea.bottom());
    if (LRect.left() < LArea.left()) LRect.moveLeft(LArea.left());
    if (LRect.top() < LArea.top()) LRect.moveTop(LArea.top());
  }
  move(LRect.topLeft());
  // Taken after the last resize made by code, so a different width in hideEvent means a resize
  // during display.
  FShownWidth = width();
  show();
  FSearch->setFocus(Qt::PopupFocusReason);
}

// Returns whether anything changed, which decides if Accept emits Applied. Settings are compared
// before they are set, so an untouched section makes no call on the slice.
bool TfcxFieldPopup::ApplySorting() {
  bool LChanged = false;
  const TfcxSortDirection LDirection = FDescending->isChecked() ? fcsd_Desc : fcsd_Asc;
  if (LDirection != FAxisField->SortDirection()) {
    FAxisField->SetSortDirection(LDirection);
    LChanged = true;
  }
  const TfcxTypeSortAxis LCurrent = FAxis->DefaultTypeSort();
  TfcxAxisContainer& LOther = *OtherAxis();
  // Covers both item 0 and an empty selection of -1.
  if (FSortBy->currentIndex() <= 0) {
    if (LCurrent == md_tsa_ByAxisValue) return LChanged;
    FAxis->SetDefaultTypeSort(md_tsa_ByAxisValue);
    return true;
  }
  // Item 3 stands for measure 2, the reverse of the shift in BuildSorting.
  const int LMeasure = FSortBy->currentIndex() - 1;
  const TfcxTypeSortAxis LType =
      FSortLine->currentIndex() == 1 ? md_tsa_BySelected : md_tsa_ByTotalValue;
  if (LType == LCurrent && LMeasure == LOther.SelectedMeasureIndex()) return LChanged;
  // Staying on the selected line keeps the line the axis sorts by; a new sort by the selected
  // line takes the slice's selection, as the axis does.
  const bool LKeepLine = LType == md_tsa_BySelected && LCurrent == md_tsa_BySelected;
  // Read before SetDefaultTypeSort, which may put the slice's selection in their place. The other
  // branch reads them anew after the call because it wants exactly that selection, with the chosen
  // measure.
  const int LLevel = LOther.SelectedLevelIndex(), LIndex = LOther.SelectedIndexInLevel();
  const int LTotal = LOther.SelectedAdditionalTotalIndex();
  FAxis->SetDefaultTypeSort(LType);
  if (LKeepLine)
    LOther.SetSortSelection(LLevel, LIndex, LMeasure, LTotal);
  else
    LOther.SetSortSelection(LOther.SelectedLevelIndex(), LOther.SelectedIndexInLevel(), LMeasure,
                            LOther.SelectedAdditionalTotalIndex());
  return true;
}

bool TfcxFieldPopup::ApplyTopN() {
  TfcxTopNProcessor& LRule = *FAxisField->TopNProcessor();
  // A group disabled for lack of measures counts as switched off. Deactivating leaves the rule's
  // other settings alone, and an inactive rule is not touched.
  if (!FTopN->isEnabled() || !FTopN->isChecked()) {
    if (!LRule.Active()) return false;
    LRule.SetActive(false);
    return true;
  }
  TfcxMeasureField* LMeasure = FSlice.MeasuresContainer()->GetMeasure(FTopMeasure->currentIndex());
  if (LMeasure == nullptr) return false;
  const TfcxTopType LType = FTopBottom->isChecked() ? ttMin : ttMax;
  const int LCount = FTopCount->value();
  const bool LOthers = FTopOthers->isChecked();
  // An active rule with the same five settings is left alone, which saves the slice a
  // recalculation and keeps Applied from being sent for nothing.
  if (LRule.Active() && LRule.Measure() == LMeasure && LRule.TopType() == LType &&
      LRule.TopCount() == LCount && LRule.CreateOthers() == LOthers)
    return false;
  FSlice.TopNs()->SetTopN(FAxisField, LMeasure, LType, LCount, LOthers);
  return true;
}

void TfcxFieldPopup::Accept() {
  // The Enter key arrives here without passing the button, so its disabled state is tested again.
  if (!FOk->isEnabled() || FDetached) return;
  bool LChanged = false;
  FApplying = true;
  // Clears the flag on each way out, the error return included. It is declared outside the try
  // block so that it outlives LGuard: alerts raised by ending the slice update still find
  // FApplying set.
  const auto LApplied = qScopeGuard([this] { FApplying = false; });
  try {
    FSlice.BeginUpdate();
    TfcxStopChangeGuard LGuard([&] { FSlice.EndUpdate(); });
    // An untouched list starts no filter transaction, so changing just the sort order leaves the
    // filter alone.
    if (FModel->Modified()) {
      // One field transaction: the filter manager recomputes once, and an error restores the
      // filter as it was.
      FSliceField.BeginUpdateFieldFilter();
      try {
        FModel->ApplyTo(FSliceField);
      } catch (...) {
        FSliceField.RollBackFieldFilter();
        // Passed on to the outer handler, which shows the message and leaves the popup open for
        // another try.
        throw;
      }
      FSliceField.EndUpdateFieldFilter();
      LChanged = true;
    }
    if (FAxis != nullptr) {
      // The call stands left of the || on purpose: with LChanged first, a changed filter would
      // short-circuit and the sorting would never be applied. The same holds for the Top N line.
      LChanged = ApplySorting() || LChanged;
      LChanged = ApplyTopN() || LChanged;
    }
  } catch (const std::exception& AError) {
    FError->setText(tr("Could not apply: %1").arg(QString::fromStdString(AError.what())));
    FError->show();
    return;
  }
  // Closing comes first, so hideEvent has stored the width and the availability choice before
  // receivers of Applied run.
  close();
  if (LChanged) emit Applied();
}

void TfcxFieldPopup::Reject() { close(); }

// A default button answers Enter by itself only inside a QDialog; this popup is a QFrame, so it
// handles the keys on its own.
void TfcxFieldPopup::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Escape) {
    Reject();
    return;
  }
  if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
    Accept();
    return;
  }
  QFrame::keyPressEvent(AEvent);
}

bool TfcxFieldPopup::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Returning true below swallows a key; everything not handled here goes on to the widget that
  // was meant to get it.
  if (AEvent->type() != QEvent::KeyPress) return QFrame::eventFilter(AWatched, AEvent);
  const int LKey = static_cast<QKeyEvent*>(AEvent)->key();
  // Space in the list flips the current row, as a click does.
  if (AWatched == FList && LKey == Qt::Key_Space) {
    if (FList->currentIndex().isValid()) FModel->ToggleRow(FList->currentIndex().row());
    return true;
  }
  const bool LReturn = LKey == Qt::Key_Return || LKey == Qt::Key_Enter;
  // Return in a value box runs the condition. Unless it is swallowed, the key would travel up to
  // keyPressEvent and accept the whole popup.
  if (LReturn && (AWatched == FConditionValue || AWatched == FConditionValue2)) {
    ApplyCondition();
    return true;
  }
  if (LReturn && AWatched == FSearch) {
    Accept();
    return true;
  }
  // Down from the search box goes on into the list.
  if (AWatched == FSearch && LKey == Qt::Key_Down && FModel->rowCount() > 0) {
    FList->setFocus(Qt::TabFocusReason);
    // A row that is already current is kept, so going back and forth between search and list does
    // not lose the place.
    if (!FList->currentIndex().isValid()) FList->setCurrentIndex(FModel->index(0));
    return true;
  }
  return QFrame::eventFilter(AWatched, AEvent);
}

// Runs for each way of closing, so these two preferences are kept after Cancel as well. After
// Detach nothing is written, since the field may have gone with its slice.
void TfcxFieldPopup::hideEvent(QHideEvent* AEvent) {
  // The field keeps a width the user gave the popup, and the availability choice, for its next
  // popup.
  if (!FDetached) {
    // An unchanged width is not stored. A width below the popup's natural one is stored but has no
    // effect, as Popup only ever widens to the kept value.
    if (FShownWidth >= 0 && width() != FShownWidth) FSliceField.SetPopupWidth(width());
    FSliceField.SetPopupShowAvailable(FOnlyAvailable->isChecked());
  }
  QFrame::hideEvent(AEvent);
}
