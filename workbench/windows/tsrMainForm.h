// The main window: a tool bar of four page buttons on the left (Files, Workspace, Dashboard,
// Database) and the pages in the client area, of which only the page buttons switch. Open
// requests are routed to a page by the file's extension. The pages' windows come with their own
// units; until then a page is an empty sheet.
#pragma once

#include <QActionGroup>
#include <QMainWindow>
#include <QStackedWidget>
#include <QToolBar>
#include <array>

#include "workbench/windows/tsrPrompt.h"

enum class TtsrPage { Files, Workspace, Dashboard, Database };

class TFormMain : public QMainWindow {
 public:
  // APrompt answers the window's questions and must outlive it.
  explicit TFormMain(TtsrPrompt& APrompt, QWidget* AParent = nullptr);

  // The answerer that the main window hands to the page windows it creates.
  TtsrPrompt& Prompt() const { return FPrompt; }
  QAction* PageAction(TtsrPage APage) const { return FPageActions[static_cast<int>(APage)]; }
  QWidget* PageSheet(TtsrPage APage) const { return FPages->widget(static_cast<int>(APage)); }
  TtsrPage ActivePage() const { return static_cast<TtsrPage>(FPages->currentIndex()); }
  QToolBar* PageBar() const { return FPageBar; }

  // Unchecks every page button, then by the lower-cased extension of the trimmed path: ".wsol",
  // ".wcb", ".fr3", ".fp3" and ".wqb" show the Workspace page, ".wdash" the Dashboard page; any
  // other extension changes no page and leaves no page button checked. Returns whether a page
  // takes the file.
  bool OpenFile(const QString& APath);

 private:
  void ShowPage(TtsrPage APage);

  TtsrPrompt& FPrompt;
  QToolBar* FPageBar;
  QStackedWidget* FPages;
  QActionGroup* FPageGroup;
  std::array<QAction*, 4> FPageActions{};
};
