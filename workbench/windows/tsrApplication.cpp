/*
 * Start-up runs this before the prompt and the windows are made; message boxes take their title
 * from the display name set here.
 */
#include "workbench/windows/tsrApplication.h"

#include <QApplication>

#include "workbench/documents/tsrCube.h"
#include "workbench/windows/tsrWForm.h"

void InitializeApplication() {
  QApplication::setApplicationName("tessar");
  QApplication::setOrganizationName("Corvel Soft");
  QApplication::setApplicationDisplayName(ApplicationTitle);
  RegisterWFormClass();
  RegisterCubeClasses();
}
