/*
 * Builds the page buttons and their sheets from one table and switches between them by index. The
 * row in Pages, the TtsrPage value, the slot in FPageActions and the sheet's place in the stack
 * are the same number, so their orders must change together. Clicks and accepted open requests
 * meet in ShowPage, which sets both the checked button and the visible sheet.
 */
#include "workbench/windows/tsrMainForm.h"

#include <QFileInfo>

namespace {

struct TPageInfo {
  const char* ActionName;
  const char* Caption;
  const char* SheetName;
};

constexpr TPageInfo Pages[] = {
    {"ActionPageFiles", "Files", "TabSheetFiles"},
    {"ActionPageWorkspace", "Workspace", "TabSheetWorkspace"},
    {"ActionPageDashboard", "Dashboard", "TabSheetDashboard"},
    {"ActionPageDatabase", "Database", "TabSheetDatabase"},
};

}  // namespace

TFormMain::TFormMain(TtsrPrompt& APrompt, QWidget* AParent)
    : QMainWindow(AParent),
      FPrompt(APrompt),
      FPageBar(new QToolBar(this)),
      FPages(new QStackedWidget(this)),
      FPageGroup(new QActionGroup(this)) {
  setWindowTitle("ORVO TESSAR BI");
  resize(1387, 788);

  FPageBar->setObjectName("ToolBarPages");
  FPageBar->setMovable(false);
  FPageBar->setFloatable(false);
  FPageBar->setOrientation(Qt::Vertical);
  FPageBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // This action is what the main window's context menu offers for hiding the bar; disabled, it
  // keeps the page buttons on screen.
  FPageBar->toggleViewAction()->setEnabled(false);
  addToolBar(Qt::LeftToolBarArea, FPageBar);

  // Optional exclusivity: an open request for a file no page takes leaves every button unchecked.
  FPageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // The bound repeats the row count of Pages and the size of FPageActions; another page needs all
  // three changed.
  for (int i = 0; i < 4; ++i) {
    auto* action = new QAction(Pages[i].Caption, this);
    action->setObjectName(Pages[i].ActionName);
    action->setCheckable(true);
    FPageGroup->addAction(action);
    FPageBar->addAction(action);
    FPageActions[i] = action;
    const auto page = static_cast<TtsrPage>(i);
    // triggered follows the user's click and not setChecked, so ShowPage can check the action
    // without being called again.
    connect(action, &QAction::triggered, this, [this, page] { ShowPage(page); });

    auto* sheet = new QWidget(FPages);
    sheet->setObjectName(Pages[i].SheetName);
    FPages->addWidget(sheet);
  }
  setCentralWidget(FPages);

  PageAction(TtsrPage::Files)->setChecked(true);
  ShowPage(TtsrPage::Files);
}

void TFormMain::ShowPage(TtsrPage APage) {
  // Under optional exclusivity a click on the checked button unchecks it; this checks it again, so
  // the current page stays marked.
  PageAction(APage)->setChecked(true);
  FPages->setCurrentIndex(static_cast<int>(APage));
}

bool TFormMain::OpenFile(const QString& APath) {
  for (QAction* action : FPageActions) action->setChecked(false);
  // suffix is the part after the last dot, without the dot: " a.b.WCB " gives "wcb". Untrimmed,
  // the trailing space would belong to it and no comparison would match.
  const QString extension = QFileInfo(APath.trimmed()).suffix().toLower();
  static const QStringList workspace = {"wsol", "wcb", "fr3", "fp3", "wqb"};
  if (workspace.contains(extension)) {
    ShowPage(TtsrPage::Workspace);
    return true;
  }
  if (extension == "wdash") {
    ShowPage(TtsrPage::Dashboard);
    return true;
  }
  return false;
}
