#include "workbench/windows/tsrApplication.h"

#include <QApplication>

#include "workbench/windows/tsrWForm.h"

void InitializeApplication() {
  QApplication::setApplicationName("tessar");
  QApplication::setOrganizationName("Corvel Soft");
  QApplication::setApplicationDisplayName(ApplicationTitle);
  RegisterWFormClass();
}
