// The workbench program. "tessar --version" prints the version; "tessar --smoke-screenshot FILE"
// opens the main window, paints it into FILE (PNG) and exits, which works without a display on the
// offscreen platform; "tessar PATH" opens PATH by its extension.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "platform/base/rtlHeapReuse.h"
#include "platform/base/rtlHugePageHeap.h"
#include "workbench/windows/tsrApplication.h"
#include "workbench/windows/tsrDataModule.h"
#include "workbench/windows/tsrDialogPrompt.h"
#include "workbench/windows/tsrMainForm.h"
#include "workbench/windows/tsrPendingServerDialogs.h"
#include "workbench/windows/tsrScreenshot.h"

int main(int argc, char** argv) {
  rtl::UseHugePageHeap(argv);
  rtl::KeepFreedHeapMemory();
  const char* screenshot = nullptr;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tessar %s\n", TESSAR_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--smoke-screenshot") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tessar: --smoke-screenshot needs a file name\n");
        return 2;
      }
      screenshot = argv[++i];
    } else if (!path) {
      path = argv[i];
    }
  }

  QApplication application(argc, argv);
  InitializeApplication();
  QApplication::setApplicationVersion(TESSAR_VERSION);
  TtsrDialogPrompt prompt;
  TtsrPendingServerDialogs serverDialogs(prompt);
  // The settings folder and the repository client exist before the main window.
  TtsrDataModuleForm dataModule(prompt, serverDialogs);
  TFormMain window(prompt);
  prompt.SetParent(&window);

  if (screenshot) {
    if (!SaveScreenshot(window, QString::fromLocal8Bit(screenshot))) {
      std::fprintf(stderr, "tessar: the main window could not be painted into %s\n", screenshot);
      return 1;
    }
    return 0;
  }
  window.showMaximized();
  if (path) window.OpenFile(QString::fromLocal8Bit(path));
  return application.exec();
}
